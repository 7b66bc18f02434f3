// The quit and install questions as the person sees them: texts, buttons in order, the
// confirming one the default, and Escape declining.
#include "Ploverkit/interface/shared/Alerts.h"
#include "Ploverkit/interface/shared/PloverkitAppDelegate.h"
#include "interface/InterfaceTestSupport.h"
#include "model/WorkspaceTestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

// Returns the first visible QMessageBox among the top-level widgets, or null while none is up, so
// the wait below keeps polling until the question opened by askWithoutBlocking appears.
QMessageBox* openQuestion() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

TEST(QuestionAlerts, QuitAndInstallQuestionsReadAsWrittenAndEscapeDeclines) {
    // Each case gives a question, the screenshot name that also labels its trace, the informative
    // text expected word for word, and two buttons: the first must be the default and the second
    // the Escape button.
    const struct {
        AlertQuestion question;
        const char* screenshot;
        const char* informativeText;
        const char* buttons[2];
    } cases[] = {
        {quitQuestion(),
         "quit-question",
         "Ploverkit will stop every script it started before quitting.",
         {"Stop and Quit", "Cancel"}},
        {installQuestion(QStringLiteral("1.4.0"), 3),
         "install-question",
         "Installing restarts Ploverkit, which stops the 3 scripts it’s running.",
         {"Stop Scripts and Install", "Install When They Stop"}},
    };
    for (const auto& check : cases) {
        SCOPED_TRACE(check.screenshot);
        // Stays empty until the callback runs, so the wait after Escape can tell an unanswered
        // question from one answered false.
        std::optional<bool> answer;
        askWithoutBlocking(check.question, [&](bool confirmed) { answer = confirmed; });
        QMessageBox* box = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (box = openQuestion()) != nullptr; }));
        EXPECT_EQ(box->informativeText(), QString::fromUtf8(check.informativeText));
        const auto buttons = box->buttons();
        ASSERT_EQ(buttons.size(), 2);
        EXPECT_EQ(box->defaultButton()->text(), QString::fromUtf8(check.buttons[0]));
        EXPECT_EQ(box->escapeButton()->text(), QString::fromUtf8(check.buttons[1]));
        saveScreenshotAtNaturalSize(*box, QString::fromLatin1(check.screenshot));

        // Escape must go through the escape button and report false, a decline, to the callback.
        QTest::keyClick(box, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        EXPECT_FALSE(*answer);
    }
    // Only the quit question's main message is checked, once and outside the loop.
    EXPECT_EQ(quitQuestion().message, QStringLiteral("Stop running scripts and quit Ploverkit?"));
}

} // namespace
