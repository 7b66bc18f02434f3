/*
 * Tests AppModel's bookkeeping of open project tabs. It covers opening folders, including one
 * folder reached under several paths, and the recent-projects list with its persistence in a
 * MemoryPreferencesStore. It also covers tab activation as tabs close or move, the close command's
 * target, the agent permission setting, and which change signals each operation emits. The
 * fixture's helpers read tab names back from each workspace's folder path, so tests name tabs by
 * their last path component. A final test counts the process's inotify descriptors through /proc
 * to check that all open projects share one instance, while each still reloads only on changes to
 * its own package.json.
 */
#include "Ploverkit/model/AppModel.h"
#include "Ploverkit/model/PreferencesStore.h"
#include "Ploverkit/model/QtFolderPaths.h"
#include "WorkspaceTestSupport.h"

#include <QJsonArray>
#include <gtest/gtest.h>
#include <string_view>
#include <unistd.h>

namespace ploverkit {
namespace {

using test::packageJson;
using test::TestArea;

// Keys used to read back from the store what the model persisted.
const QString kRecent = QString(preferenceKeys::recentProjectPaths);
const QString kPermission = QString(preferenceKeys::agentPermission);

// The process's inotify instances: its descriptors that link to one.
int inotifyInstances() {
    // Each entry under /proc/self/fd is a symlink, and an inotify descriptor links to the text
    // "anon_inode:inotify". readlink does not terminate its output, so the buffer starts zeroed
    // with one byte kept free; a longer target is cut short and simply fails to match.
    int count = 0;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& name : descriptors.entryList(QDir::AllEntries | QDir::System)) {
        char target[64] = {};
        const QByteArray link = QFile::encodeName(descriptors.filePath(name));
        if (::readlink(link.constData(), target, sizeof target - 1) > 0 &&
            std::string_view(target) == "anon_inode:inotify")
            ++count;
    }
    return count;
}

// Null when the open failed, otherwise the workspace the model returned.
std::shared_ptr<ProjectWorkspace> workspaceOf(const WorkspaceOpenResult& result) {
    return result ? *result : nullptr;
}

class AppModelTest : public ::testing::Test {
protected:
    // Every project made this way has a valid package.json with the single script "dev".
    QString makeProject(const QString& name) {
        return area.project(name, packageJson({{"dev", "vite"}}));
    }

    QStringList tabNames() const {
        QStringList names;
        for (const auto& workspace : model.workspaces())
            names.append(QFileInfo(workspace->folderURL()).fileName());
        return names;
    }

    QString activeName() const {
        const auto active = model.activeWorkspace();
        return active ? QFileInfo(active->folderURL()).fileName() : QString();
    }

    // Null when no open tab has that folder name; callers dereference the result only for names
    // they have opened.
    std::shared_ptr<ProjectWorkspace> tab(const QString& name) const {
        for (const auto& workspace : model.workspaces()) {
            if (QFileInfo(workspace->folderURL()).fileName() == name)
                return workspace;
        }
        return nullptr;
    }

    // Opens A B C D and activates `active`.
    void openFour(const QString& active) {
        // Opening without activation leaves A active, so the explicit activation afterwards is
        // what selects `active`.
        for (const char* name : {"A", "B", "C", "D"})
            EXPECT_TRUE(model.openProject(makeProject(QString::fromLatin1(name)), false));
        model.setActiveWorkspaceID(tab(active)->folderURL());
    }

    TestArea area;
    MemoryPreferencesStore store;
    AppModel model{store, area.resolver()};
};

TEST_F(AppModelTest, SameFolderUnderAnotherPathReturnsTheOpenWorkspace) {
    const QString folder = makeProject(QStringLiteral("p"));
    const QString other = makeProject(QStringLiteral("q"));
    const QString link = area.root() + QStringLiteral("/link");
    ASSERT_EQ(::symlink(QFile::encodeName(folder).constData(), QFile::encodeName(link).constData()),
              0);

    // Opening other after first makes other active and puts it at the head of recents. Each lookup
    // below can therefore be seen to reactivate first and move it back to the front.
    const auto first = workspaceOf(model.openProject(folder, true));
    ASSERT_TRUE(first);
    EXPECT_TRUE(model.openProject(other, true));
    // A trailing "/./", a trailing "/" and a symlink to the folder must each resolve to the first
    // workspace without adding a tab.
    for (const QString& path :
         {folder + QStringLiteral("/./"), folder + QStringLiteral("/"), link}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(workspaceOf(model.openProject(path, true)), first);
        EXPECT_EQ(model.workspaces().size(), 2);
        EXPECT_EQ(model.activeWorkspaceID(), folder);
        EXPECT_EQ(model.recentProjects().first(), folder);
        // Reactivates the last tab so that each iteration starts with folder inactive.
        model.setActiveWorkspaceID(model.workspaces().last()->folderURL());
    }
    // Recents keep one entry per folder, under folder's own path; the link's path is never
    // recorded.
    EXPECT_EQ(model.recentProjects(), (QStringList{folder, other}));
}

TEST_F(AppModelTest, FolderIdentity) {
    const QString folder = makeProject(QStringLiteral("p"));
    const QString link = area.root() + QStringLiteral("/link");
    ASSERT_EQ(::symlink(QFile::encodeName(folder).constData(), QFile::encodeName(link).constData()),
              0);
    EXPECT_TRUE(isSameFolder(folder, folder + QStringLiteral("/sub/../")));
    EXPECT_TRUE(isSameFolder(link, folder));
    EXPECT_FALSE(isSameFolder(folder, area.home()));
    // Two missing paths are not the same folder, even though neither of them resolves.
    EXPECT_FALSE(isSameFolder(area.root() + QStringLiteral("/missing1"),
                              area.root() + QStringLiteral("/missing2")));
    // A lexical result: the path does not exist, yet double slashes, "." parts and the trailing
    // slash are all removed.
    EXPECT_EQ(standardizedFolderPath(QStringLiteral("/a//b/./c/")), QStringLiteral("/a/b/c"));
}

TEST_F(AppModelTest, NineOpensLeaveEightRecentPathsNewestFirst) {
    QStringList opened;
    // opened is built newest first. After nine opens, removing its last entry drops p0, the one
    // that falls out of the eight-entry list.
    for (int i = 0; i < 9; ++i) {
        opened.prepend(makeProject(QStringLiteral("p%1").arg(i)));
        EXPECT_TRUE(model.openProject(opened.first(), true));
    }
    opened.removeLast();
    EXPECT_EQ(model.recentProjects(), opened);
    EXPECT_EQ(store.value(kRecent).toArray(), QJsonArray::fromStringList(opened));

    // Reopening the fourth most recent moves it to the front without duplicating it or growing the
    // list.
    EXPECT_TRUE(model.openProject(opened.at(3), true));
    EXPECT_EQ(model.recentProjects().first(), opened.at(3));
    EXPECT_EQ(model.recentProjects().size(), 8);
    EXPECT_EQ(model.recentProjects().count(opened.at(3)), 1);

    model.clearRecentProjects();
    EXPECT_TRUE(model.recentProjects().isEmpty());
    // Clearing stores an empty array under the key.
    EXPECT_EQ(store.value(kRecent).toArray(), QJsonArray());
}

TEST_F(AppModelTest, RecentProjectsReadOnlyAListOfTexts) {
    // A stored array with any non-string element is ignored entirely, not filtered. A fresh
    // AppModel is built each time so that it reads the store anew.
    store.setValue(kRecent, QJsonArray{"/a", 3});
    EXPECT_TRUE(AppModel(store, area.resolver()).recentProjects().isEmpty());
    store.setValue(kRecent, QJsonArray{"/a", "/b"});
    EXPECT_EQ(AppModel(store, area.resolver()).recentProjects(), (QStringList{"/a", "/b"}));
}

TEST_F(AppModelTest, OpeningSeveralFoldersNamesEachFailure) {
    const QString a = makeProject(QStringLiteral("a"));
    const QString b = area.project(QStringLiteral("b"), {});
    const QString c = makeProject(QStringLiteral("c"));
    // b has no package.json. a and c still open, the last success becomes active, and the message
    // names the failing folder.
    model.openProjects({a, b, c});
    EXPECT_EQ(tabNames(), (QStringList{"a", "c"}));
    EXPECT_EQ(activeName(), QStringLiteral("c"));
    EXPECT_EQ(model.errorMessage(),
              QStringLiteral("b: This folder doesn’t contain a package.json file."));
    EXPECT_FALSE(model.recentProjects().contains(b));

    // bad holds truncated JSON. The expected message ends with the error text that
    // ProjectWorkspace::open gives for the same folder, so the test does not depend on the
    // parser's wording.
    const QString bad = area.project(QStringLiteral("bad"), "{\"scripts\": ");
    model.openProjects({b, bad});
    EXPECT_EQ(model.errorMessage(),
              QStringLiteral("b: This folder doesn’t contain a package.json file.\n"
                             "bad: This package.json file isn’t valid: ") +
                  ProjectWorkspace::open(bad, area.resolver(), store).error().message());

    // With a single failure, the message drops the folder-name prefix.
    model.openProjects({b});
    EXPECT_EQ(model.errorMessage(),
              QStringLiteral("This folder doesn’t contain a package.json file."));
    // A successful open clears the error; a is already open, so it is only reactivated.
    model.openProjects({a});
    EXPECT_FALSE(model.errorMessage());
    EXPECT_EQ(activeName(), QStringLiteral("a"));
}

TEST_F(AppModelTest, OpeningWithoutActivatingActivatesOnlyTheFirstTab) {
    EXPECT_TRUE(model.openProject(makeProject(QStringLiteral("A")), false));
    EXPECT_TRUE(model.openProject(makeProject(QStringLiteral("B")), false));
    EXPECT_EQ(activeName(), QStringLiteral("A"));
}

TEST_F(AppModelTest, ClosingTheActiveTabActivatesTheNearestSurvivor) {
    // With A B C D and C active, closing C activates D, the next tab. Closing D, now the last tab,
    // falls back to B, the one before it.
    openFour(QStringLiteral("C"));
    model.closeProject(tab(QStringLiteral("C")));
    EXPECT_EQ(activeName(), QStringLiteral("D"));
    model.closeProject(tab(QStringLiteral("D")));
    EXPECT_EQ(activeName(), QStringLiteral("B"));
    model.closeProject(tab(QStringLiteral("B")));
    EXPECT_EQ(activeName(), QStringLiteral("A"));
    EXPECT_EQ(tabNames(), QStringList{"A"});
}

TEST_F(AppModelTest, ClosingSeveralTabsAtOnce) {
    openFour(QStringLiteral("B"));
    // Removing B and C together while B is active picks D, the nearest tab that survives the whole
    // removal, rather than C.
    model.removeWorkspaces({tab(QStringLiteral("B")), tab(QStringLiteral("C"))});
    EXPECT_EQ(activeName(), QStringLiteral("D"));
    EXPECT_EQ(tabNames(), (QStringList{"A", "D"}));

    model.removeWorkspaces(model.workspaces());
    // closeAllProjects then runs on an already empty model before the four tabs are reopened.
    model.closeAllProjects();
    openFour(QStringLiteral("D"));
    // With D active and both C and D removed, no later tab survives, so the earlier B is chosen.
    model.removeWorkspaces({tab(QStringLiteral("C")), tab(QStringLiteral("D"))});
    EXPECT_EQ(activeName(), QStringLiteral("B"));

    // closeAllProjects also clears a pending error and the active ID.
    model.setErrorMessage(QStringLiteral("old"));
    model.closeAllProjects();
    EXPECT_TRUE(model.workspaces().isEmpty());
    EXPECT_FALSE(model.activeWorkspaceID());
    EXPECT_FALSE(model.errorMessage());
}

TEST_F(AppModelTest, ClosingAnInactiveTabKeepsTheActiveOneAndShutsItDown) {
    openFour(QStringLiteral("A"));
    const auto closing = tab(QStringLiteral("C"));
    model.closeProject(closing);
    EXPECT_EQ(activeName(), QStringLiteral("A"));
    // Closing shuts the workspace down even though it was not the active tab.
    EXPECT_TRUE(closing->isShutDown());
    // Closing a workspace that is no longer open does nothing.
    model.closeProject(closing);
    EXPECT_EQ(tabNames(), (QStringList{"A", "B", "D"}));
}

TEST_F(AppModelTest, CloseOtherTabsActivatesTheKeptOne) {
    openFour(QStringLiteral("A"));
    const auto a = tab(QStringLiteral("A"));
    // Closing all other tabs shuts down the previously active A and activates the kept tab B.
    model.closeOtherProjects(tab(QStringLiteral("B")));
    EXPECT_EQ(tabNames(), QStringList{"B"});
    EXPECT_EQ(activeName(), QStringLiteral("B"));
    EXPECT_TRUE(a->isShutDown());
}

TEST_F(AppModelTest, AdjacentTabsWrapAround) {
    EXPECT_TRUE(model.openProject(makeProject(QStringLiteral("A")), true));
    // With one tab, stepping either way stays on it. With three, -1 from A wraps to C and +1 from
    // C wraps to A.
    model.selectAdjacentWorkspace(-1);
    EXPECT_EQ(activeName(), QStringLiteral("A"));
    EXPECT_TRUE(model.openProject(makeProject(QStringLiteral("B")), false));
    EXPECT_TRUE(model.openProject(makeProject(QStringLiteral("C")), false));
    model.selectAdjacentWorkspace(-1);
    EXPECT_EQ(activeName(), QStringLiteral("C"));
    model.selectAdjacentWorkspace(1);
    EXPECT_EQ(activeName(), QStringLiteral("A"));
    model.selectAdjacentWorkspace(1);
    EXPECT_EQ(activeName(), QStringLiteral("B"));
}

TEST_F(AppModelTest, MovingTabsClampsTheDestination) {
    openFour(QStringLiteral("A"));
    // Index 99 is clamped to the end and -5 to the start; a folder that is not open is ignored.
    model.moveWorkspace(tab(QStringLiteral("B"))->folderURL(), 99);
    EXPECT_EQ(tabNames(), (QStringList{"A", "C", "D", "B"}));
    model.moveWorkspace(tab(QStringLiteral("D"))->folderURL(), -5);
    EXPECT_EQ(tabNames(), (QStringList{"D", "A", "C", "B"}));
    model.moveWorkspace(tab(QStringLiteral("A"))->folderURL(), 2);
    EXPECT_EQ(tabNames(), (QStringList{"D", "C", "A", "B"}));
    model.moveWorkspace(QStringLiteral("/not/open"), 0);
    EXPECT_EQ(tabNames(), (QStringList{"D", "C", "A", "B"}));
}

TEST_F(AppModelTest, CloseCommandFollowsTheKeyWindow) {
    int windowsClosed = 0;
    model.closeKeyWindow = [&] { ++windowsClosed; };
    // With no key window set, there is no target and the command does nothing.
    EXPECT_EQ(model.closeCommandTarget(), CloseCommandTarget::none);
    model.performCloseCommand();
    EXPECT_EQ(windowsClosed, 0);

    EXPECT_TRUE(model.openProject(makeProject(QStringLiteral("A")), true));
    model.setKeyWindow(KeyWindow::main);
    // The main window showing a single tab targets the window; a second tab switches the target to
    // the project tab.
    EXPECT_EQ(model.closeCommandTarget(), CloseCommandTarget::window);
    EXPECT_TRUE(model.openProject(makeProject(QStringLiteral("B")), true));
    EXPECT_EQ(model.closeCommandTarget(), CloseCommandTarget::projectTab);
    // The first command closes tab B. With one tab left, the next command closes the window
    // through closeKeyWindow.
    model.performCloseCommand();
    EXPECT_EQ(tabNames(), QStringList{"A"});
    EXPECT_EQ(windowsClosed, 0);
    model.performCloseCommand();
    EXPECT_EQ(windowsClosed, 1);

    model.setKeyWindow(KeyWindow::other);
    EXPECT_EQ(model.closeCommandTarget(), CloseCommandTarget::window);
    // The key window is asked for at the moment of the command.
    EXPECT_TRUE(model.openProject(makeProject(QStringLiteral("C")), true));
    // currentKeyWindow is queried when the command runs and overrides the stored key window, so
    // with none reported neither a tab nor a window closes.
    model.currentKeyWindow = [] { return KeyWindow::none; };
    model.performCloseCommand();
    EXPECT_EQ(windowsClosed, 1);
    EXPECT_EQ(model.workspaces().size(), 2);
}

TEST_F(AppModelTest, OpenPanelHookOpensTheChosenFolders) {
    const QString a = makeProject(QStringLiteral("A"));
    // chooseProjectFolders supplies the panel's choice; an empty choice opens nothing.
    model.chooseProjectFolders = [] { return QStringList(); };
    model.openProjectPanel();
    EXPECT_TRUE(model.workspaces().isEmpty());
    model.chooseProjectFolders = [a] { return QStringList{a}; };
    model.openProjectPanel();
    EXPECT_EQ(tabNames(), QStringList{"A"});
}

TEST_F(AppModelTest, AgentPermissionIsPersisted) {
    // allowed is the default and is stored by removing the key, while denied is stored as the
    // string "denied".
    EXPECT_EQ(model.agentPermission(), AgentPermission::allowed);
    model.setAgentPermission(AgentPermission::denied);
    EXPECT_EQ(store.value(kPermission), QJsonValue("denied"));
    EXPECT_EQ(AppModel(store, area.resolver()).agentPermission(), AgentPermission::denied);

    model.setAgentPermission(AgentPermission::allowed);
    EXPECT_TRUE(store.value(kPermission).isUndefined());
    EXPECT_EQ(AppModel(store, area.resolver()).agentPermission(), AgentPermission::allowed);

    // Reading is case-sensitive: "Denied" falls back to allowed.
    store.setString(kPermission, QStringLiteral("Denied"));
    EXPECT_EQ(AppModel(store, area.resolver()).agentPermission(), AgentPermission::allowed);
}

TEST_F(AppModelTest, EachOperationAnnouncesWhatReallyChangedOnce) {
    struct Heard {
        // One counter per signal; expectHeard compares them all and then resets them for the next
        // step.
        int changed = 0, workspaces = 0, activeTab = 0, keyWindow = 0, permission = 0, recent = 0;
    } heard;
    QObject::connect(&model, &AppModel::changed, [&] { ++heard.changed; });
    QObject::connect(&model, &AppModel::workspacesChanged, [&] { ++heard.workspaces; });
    QObject::connect(&model, &AppModel::activeWorkspaceChanged, [&] { ++heard.activeTab; });
    QObject::connect(&model, &AppModel::keyWindowChanged, [&] { ++heard.keyWindow; });
    QObject::connect(&model, &AppModel::agentPermissionChanged, [&] { ++heard.permission; });
    QObject::connect(&model, &AppModel::recentProjectsChanged, [&] { ++heard.recent; });
    const auto expectHeard = [&](Heard expected, const char* step) {
        EXPECT_EQ(heard.changed, expected.changed) << step;
        EXPECT_EQ(heard.workspaces, expected.workspaces) << step;
        EXPECT_EQ(heard.activeTab, expected.activeTab) << step;
        EXPECT_EQ(heard.keyWindow, expected.keyWindow) << step;
        EXPECT_EQ(heard.permission, expected.permission) << step;
        EXPECT_EQ(heard.recent, expected.recent) << step;
        heard = {};
    };

    // Three folders, one of them bad: one announcement of the whole result.
    model.openProjects({makeProject(QStringLiteral("A")), area.project(QStringLiteral("bad"), {}),
                        makeProject(QStringLiteral("C"))});
    // Opening three folders, one of them bad, emits each affected signal once: workspaces, active
    // tab, recents and changed.
    expectHeard({1, 1, 1, 0, 0, 1}, "open three");

    // Nothing changes: nothing is announced, but the permission is still stored.
    model.setActiveWorkspaceID(tab(QStringLiteral("C"))->folderURL());
    model.rememberRecentProject(tab(QStringLiteral("C"))->folderURL());
    model.moveWorkspace(tab(QStringLiteral("A"))->folderURL(), 0);
    model.setKeyWindow(KeyWindow::none);
    store.remove(kPermission);
    model.setAgentPermission(AgentPermission::allowed);
    EXPECT_TRUE(store.value(kPermission).isUndefined());
    model.setAgentPermission(AgentPermission::denied);
    model.setAgentPermission(AgentPermission::denied);
    EXPECT_EQ(store.value(kPermission), QJsonValue("denied"));
    // C is already active, C already heads recents, A is already first and none is the current key
    // window, so those calls are no-ops. The first allowed finds allowed already in effect, and
    // the second denied repeats the first. Only the switch to denied announces, so changed fires
    // once.
    expectHeard({1, 0, 0, 0, 1, 0}, "unchanged setters");

    model.setKeyWindow(KeyWindow::main);
    model.setKeyWindow(KeyWindow::main);
    // A repeated main key window announces only once.
    expectHeard({1, 0, 0, 1, 0, 0}, "key window");

    model.selectAdjacentWorkspace(+1);
    // From C, the last of A and C, +1 wraps to A.
    expectHeard({1, 0, 1, 0, 0, 0}, "next tab");

    // A is active, so keeping only C changes both the tab list and the active tab.
    model.closeOtherProjects(tab(QStringLiteral("C")));
    expectHeard({1, 1, 1, 0, 0, 0}, "close other tabs");
}

TEST_F(AppModelTest, WorkspaceChangesReachTheModelUntilTheTabCloses) {
    const auto workspace = workspaceOf(model.openProject(makeProject(QStringLiteral("A")), true));
    int announcements = 0;
    QObject::connect(&model, &AppModel::changed, [&] { ++announcements; });
    // An edit inside the workspace reaches the model's changed signal while the tab is open. After
    // closeProject the link is cut, so later edits announce nothing.
    workspace->hideScript(QStringLiteral("dev"));
    EXPECT_EQ(announcements, 1);
    model.closeProject(workspace);
    announcements = 0;
    workspace->showAllScripts();
    EXPECT_EQ(announcements, 0);
}

// However many projects are open, they follow their folders through one inotify instance
// of the process, so the few the system allows each user are never used up by them; and
// each project still reloads on its own changes alone.
TEST_F(AppModelTest, TwoHundredOpenProjectsShareOneInotifyInstance) {
    constexpr int kProjects = 200;
    for (int i = 0; i < kProjects; ++i)
        ASSERT_TRUE(model.openProject(makeProject(QStringLiteral("p%1").arg(i)), false)) << i;
    // With all 200 projects open, the process holds exactly one inotify descriptor.
    EXPECT_EQ(inotifyInstances(), 1);

    // Written in place in the first and the last, replaced in one between.
    const QByteArray added = packageJson({{"dev", "vite"}, {"added", "echo added"}});
    // The first and last files are truncated and rewritten in place, and the middle one is
    // replaced as a new file, so both kinds of write are covered.
    for (const int i : {0, kProjects - 1}) {
        QFile file(area.root() + QStringLiteral("/p%1/package.json").arg(i));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
        ASSERT_EQ(file.write(added), added.size());
    }
    test::replaceFile(area.root() + QStringLiteral("/p%1/package.json").arg(kProjects / 2), added);
    // A project counts as reloaded once it shows two scripts, dev and added.
    const auto reloaded = [&](int i) {
        return tab(QStringLiteral("p%1").arg(i))->project().scripts.size() == 2;
    };
    EXPECT_TRUE(test::waitUntil(
        [&] { return reloaded(0) && reloaded(kProjects / 2) && reloaded(kProjects - 1); }));
    // A later change of one more project: its reload comes after any that the earlier
    // changes could have started elsewhere, as the events are handed out in order and each
    // project waits the same delay.
    constexpr int kLater = 1;
    test::replaceFile(area.root() + QStringLiteral("/p%1/package.json").arg(kLater), added);
    EXPECT_TRUE(test::waitUntil([&] { return reloaded(kLater); }));
    // Every other project must still show one script, so no change reached the wrong project.
    for (int i = 0; i < kProjects; ++i)
        EXPECT_EQ(reloaded(i), i == 0 || i == kLater || i == kProjects / 2 || i == kProjects - 1)
            << i;

    model.closeAllProjects();
    // Closing every project also releases the shared inotify instance.
    EXPECT_EQ(inotifyInstances(), 0);
}

} // namespace
} // namespace ploverkit
