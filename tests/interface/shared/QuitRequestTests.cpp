// A quit request while another is being asked or carried out does nothing of its own.
#include "Ploverkit/interface/shared/PloverkitAppDelegate.h"
#include "Ploverkit/model/AppModel.h"
#include "Ploverkit/model/PreferencesStore.h"
#include "model/WorkspaceTestSupport.h"

#include <gtest/gtest.h>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

class QuitRequestTest : public ::testing::Test {
protected:
    QuitRequestTest() {
        area.installFakeManager();
        model = std::make_unique<AppModel>(store, area.resolver());
        delegate.setModel(model.get());
        delegate.quitApplication = [this] { ++quits; };
        const QString folder =
            area.project(QStringLiteral("web"), packageJson({{"serve", "serve"}}));
        workspace = model->openProject(folder, true).value();
        EXPECT_TRUE(workspace->startScript(workspace->project().scripts.front(), false));
        EXPECT_TRUE(waitUntil([&] { return model->hasActiveSessions(); }));
    }
    ~QuitRequestTest() override {
        model->forceKillAllSessions();
        waitUntil([&] { return !model->hasActiveSessions(); });
    }

    TestArea area;
    MemoryPreferencesStore store;
    std::unique_ptr<AppModel> model;
    PloverkitAppDelegate delegate;
    std::shared_ptr<ProjectWorkspace> workspace;
    int questions = 0;
    int quits = 0;
};

TEST_F(QuitRequestTest, ASecondQuitCommandWhileTheQuestionIsUpAsksNothingMore) {
    delegate.confirmQuit = [this] {
        ++questions;
        delegate.requestQuit(); // Ctrl+Q again, from inside the question's own event loop
        return false;
    };
    delegate.requestQuit();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(delegate.isQuitting());
}

TEST_F(QuitRequestTest, ASignalWhileTheQuestionIsUpQuitsOnceAndTheAnswerIsIgnored) {
    delegate.confirmQuit = [this] {
        ++questions;
        delegate.requestQuit(false); // SIGTERM while the question is up
        return false;                // the question closes without "Stop and Quit"
    };
    delegate.requestQuit();
    ASSERT_TRUE(waitUntil([&] { return quits == 1; }, 8000));
    EXPECT_EQ(questions, 1);
    EXPECT_FALSE(model->hasActiveSessions());

    // Another request while quitting does nothing: it asks nothing, and in three looks of
    // the wait for stopped runs no second quit comes.
    delegate.requestQuit();
    delegate.requestQuit(false);
    EXPECT_EQ(questions, 1);
    EXPECT_FALSE(
        waitUntil([&] { return quits > 1; }, 3 * PloverkitAppDelegate::kStopPollMilliseconds));
    EXPECT_EQ(quits, 1);
}

} // namespace
