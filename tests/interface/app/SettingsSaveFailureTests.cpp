// A setting that can't be saved (the settings folder is full): the window says so and why,
// the setting stays as the person chose it in this copy, and it is saved once it can be.
#include "Ploverkit/interface/shared/PloverkitAppDelegate.h"
#include "Ploverkit/interface/window/ContentView.h"
#include "Ploverkit/interface/window/ErrorBanner.h"
#include "Ploverkit/interface/window/MainWindow.h"
#include "Ploverkit/interface/window/WorkspaceView.h"
#include "Ploverkit/model/AppModel.h"
#include "Ploverkit/model/FilePreferencesStore.h"
#include "interface/InterfaceTestSupport.h"
#include "interface/menus/MenuTestSupport.h"
#include "model/WorkspaceTestSupport.h"
#include "support/FullFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenuBar>
#include <gtest/gtest.h>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

QString storedPermission(const QString& file) {
    if (!QFileInfo::exists(file))
        return QStringLiteral("(no file)");
    return jsonFileObject(file)
        .value(QStringLiteral("agentPermission"))
        .toString(QStringLiteral("(none)"));
}

} // namespace

// Before, the failure went to standard error only, and the next start turned agent control
// back on without a word.
TEST(SettingsSaveFailure, TheWindowSaysASettingCouldNotBeSavedAndWhy) {
    TestArea area;
    area.installFakeManager();
    const QString folder =
        area.project(QStringLiteral("web"), packageJson({{"serve", "serve"}, {"ok", "ok"}}));
    const QString settingsFolder = area.home() + QStringLiteral("/config");
    ASSERT_TRUE(QDir().mkpath(settingsFolder));
    const QString settingsFile = settingsFolder + QStringLiteral("/preferences.json");
    FilePreferencesStore store(settingsFile);
    AppModel model(store, area.resolver());
    model.confirmStopping = [](const WorkspaceList&) { return true; };
    ASSERT_TRUE(model.openProject(folder, true));
    PloverkitAppDelegate delegate;
    delegate.setModel(&model);
    MainWindow window(model, delegate);
    window.show();
    const ErrorBanner& banner = window.contentView().workspaceView().applicationBanner();
    ASSERT_FALSE(banner.isVisible());

    FullFolder full(QFile::encodeName(settingsFolder).toStdString());
    QAction* allow = itemTitled(*menuTitled(*window.menuBar(), QStringLiteral("Ploverkit")),
                                QStringLiteral("Allow Agent Control"));
    ASSERT_TRUE(allow);
    allow->trigger();

    ASSERT_TRUE(waitUntil([&] { return banner.isVisible(); }));
    EXPECT_EQ(banner.message(),
              QStringLiteral("Ploverkit couldn’t save your settings to “%1”: %2. They stay in "
                             "effect while Ploverkit runs, and Ploverkit keeps trying to save "
                             "them.")
                  .arg(settingsFile, QString::fromLocal8Bit(full.reason().c_str())));
    EXPECT_EQ(model.agentPermission(), AgentPermission::denied);
    EXPECT_FALSE(allow->isChecked());
    saveScreenshot(window, QStringLiteral("settings-not-saved"));
    EXPECT_NE(storedPermission(settingsFile), QStringLiteral("denied"));

    // Room again: the next try saves it, and the banner goes.
    full.makeRoom();
    ASSERT_TRUE(waitUntil([&] { return !banner.isVisible(); }));
    EXPECT_EQ(storedPermission(settingsFile), QStringLiteral("denied"));
    EXPECT_EQ(model.agentPermission(), AgentPermission::denied);
    EXPECT_EQ(model.errorMessage(), std::nullopt);
}
