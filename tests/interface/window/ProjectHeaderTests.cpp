/*
 * Tests the project header widget: where its controls sit and what they say at fixed and varying
 * widths, the package-manager badge, the project menu's items and their effects, the AGENTS.md
 * item, the terminal toggle's states, and the terminal and file-manager openers. The fixture's
 * showHeader installs services that only append folders to revealed and terminals, so menu items
 * can be triggered without launching anything. Tests that need the real desktop behaviour build a
 * ProjectHeader directly and never call setMenuServices. Whenever a test changes the workspace, it
 * calls rebuildProjectMenu before reading the menu again.
 */
#include "Ploverkit/interface/shared/FolderOpeners.h"
#include "Ploverkit/interface/tabs/ProjectTab.h"
#include "Ploverkit/interface/window/HeaderIconButton.h"
#include "Ploverkit/interface/window/ProjectHeader.h"
#include "Ploverkit/interface/window/ProjectTitleButton.h"
#include "Ploverkit/model/AgentsFile.h"
#include "Ploverkit/model/AgentsSection.h"
#include "interface/support/InterfaceTestSupport.h"
#include "interface/support/UrlRecorder.h"
#include "support/RequiredProgram.h"

#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <unistd.h>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

// Shared fixture; each test opens workspaces through the inherited model and checks the header
// built over them.
class ProjectHeaderTest : public InterfaceModelTest {
protected:
    // Builds a header for the workspace with recording services and a fixed command-line path,
    // sizes it to 780 by 38 so the pixel expectations below hold, and shows it.
    std::unique_ptr<ProjectHeader> showHeader(const std::shared_ptr<ProjectWorkspace>& workspace) {
        auto header = std::make_unique<ProjectHeader>(*model, workspace);
        ProjectMenuServices services;
        services.revealFolder = [this](const QString& folder) { revealed << folder; };
        services.openTerminal = [this](const QString& folder) { terminals << folder; };
        // The AGENTS.md test later looks for this exact path in the written file.
        services.commandLinePath = QStringLiteral("/usr/local/bin/ploverkit");
        header->setMenuServices(services);
        header->resize(780, 38);
        header->show();
        // Lets the shown widget finish its layout before any test reads geometry.
        QApplication::processEvents();
        return header;
    }

    // The menu's titles, "-" for a divider, "[x]" before a marked item and "(off)" after a
    // disabled one.
    static QStringList describe(const QMenu& menu) {
        QStringList lines;
        for (QAction* action : menu.actions()) {
            if (action->isSeparator()) {
                lines << QStringLiteral("-");
                continue;
            }
            // The marker goes before the title, so a checked "Automatic" reads "[x] Automatic".
            QString line = action->isChecked() ? QStringLiteral("[x] ") : QString();
            line += action->text();
            if (!action->isEnabled())
                line += QStringLiteral(" (off)");
            lines << line;
        }
        return lines;
    }

    // Matches the action's text exactly, so a checked item is found by its bare title without "[x]
    // ". On no match it records a non-fatal failure and returns null.
    static QAction* item(const QMenu& menu, const QString& title) {
        for (QAction* action : menu.actions())
            if (action->text() == title)
                return action;
        ADD_FAILURE() << "no item " << title.toStdString();
        return nullptr;
    }

    // Folders handed to the recording reveal and terminal services, in call order.
    QStringList revealed;
    QStringList terminals;
};

} // namespace

// Checks the fixed layout at 780 pixels wide, the texts and tooltips, and that the sidebar and
// plus buttons do what they say.
TEST_F(ProjectHeaderTest, ControlsSitInTheirPlacesWithTheirTexts) {
    auto workspace = open(QStringLiteral("web"));
    auto header = showHeader(workspace);
    EXPECT_EQ(header->height(), 38);

    const QRect sidebar = header->sidebarToggle().geometry();
    EXPECT_EQ(sidebar, QRect(86, 6, 26, 26));
    const QRect plus = header->openProjectButton().geometry();
    // QRect::right() is left + width - 1, so right() + 1 is the exclusive edge: the plus button
    // ends 12 pixels before the header's right side.
    EXPECT_EQ(plus.right() + 1, 780 - 12);
    EXPECT_EQ(plus.size(), QSize(26, 26));
    const QRect terminal = header->terminalToggle().geometry();
    // A 9-pixel gap separates the terminal toggle from the plus button, and the same gap separates
    // the badge from the terminal toggle.
    EXPECT_EQ(terminal.right() + 1 + 9, plus.left());
    EXPECT_EQ(header->managerBadge().geometry().right() + 1 + 9, terminal.left());
    // The title is centred over the whole width.
    const QRect title = header->projectTitle().geometry();
    // 780 / 2 = 390; one pixel of slack allows for integer rounding of the centre.
    EXPECT_NEAR(title.center().x(), 390, 1);
    EXPECT_EQ(header->projectTitle().shownTitle(), QStringLiteral("web"));

    // A very long name is shortened in the middle and stays clear of the controls.
    auto longName =
        open(QStringLiteral("storefront-") + QString(120, u'x') + QStringLiteral("-end"));
    header->setWorkspace(longName);
    const QRect longTitle = header->projectTitle().geometry();
    EXPECT_GT(longTitle.left(), sidebar.right());
    EXPECT_LT(longTitle.right(), header->managerBadge().geometry().left());
    // Shortening happens in the middle, so the "-end" suffix survives.
    EXPECT_TRUE(header->projectTitle().shownTitle().endsWith(QStringLiteral("-end")));
    header->setWorkspace(workspace);

    EXPECT_EQ(header->sidebarToggle().toolTip(), QStringLiteral("Hide Sidebar"));
    EXPECT_EQ(header->sidebarToggle().accessibleName(), QStringLiteral("Hide Sidebar"));
    // With the sidebar hidden, the tooltip offers the opposite action.
    header->setSidebarVisible(false);
    EXPECT_EQ(header->sidebarToggle().toolTip(), QStringLiteral("Show Sidebar"));
    // The tooltip carries the shortcut; the accessible name does not.
    EXPECT_EQ(header->terminalToggle().toolTip(), QStringLiteral("Show Terminal (Ctrl+`)"));
    EXPECT_EQ(header->terminalToggle().accessibleName(), QStringLiteral("Show Terminal"));
    EXPECT_EQ(header->openProjectButton().toolTip(), QStringLiteral("Open Project…"));

    int sidebarRequests = 0;
    QObject::connect(header.get(), &ProjectHeader::sidebarToggleRequested,
                     [&] { ++sidebarRequests; });
    header->sidebarToggle().click();
    EXPECT_EQ(sidebarRequests, 1);

    bool panelAsked = false;
    // Replaces the folder chooser with one that only notes the call and returns no folders, so no
    // panel opens and nothing is added.
    model->chooseProjectFolders = [&] {
        panelAsked = true;
        return QStringList();
    };
    header->openProjectButton().click();
    EXPECT_TRUE(panelAsked);
}

// The badge shows the override if one is set, otherwise the manager detected from the lock files,
// otherwise "Choose manager".
TEST_F(ProjectHeaderTest, BadgeShowsTheOverrideElseTheDetectedManagerElseAsks) {
    // Lock files are read with package.json: write them before opening.
    const QByteArray scripts = packageJson({{"serve", "serve"}});
    const QString locked = area.project(QStringLiteral("locked"), scripts);
    writeFile(locked + QStringLiteral("/pnpm-lock.yaml"), "");
    const QString undecided = area.project(QStringLiteral("undecided"), scripts);
    writeFile(undecided + QStringLiteral("/pnpm-lock.yaml"), "");
    // With both a pnpm and a yarn lock file present, no single manager is detected.
    writeFile(undecided + QStringLiteral("/yarn.lock"), "");
    auto detected = model->openProject(locked, true).value();
    auto bare = model->openProject(undecided, true).value();

    auto header = showHeader(detected);
    EXPECT_EQ(header->managerBadge().text(), QStringLiteral("pnpm"));
    // An override takes precedence over the detected pnpm.
    chooseManager(*detected, PackageManager::bun);
    EXPECT_EQ(header->managerBadge().text(), QStringLiteral("bun"));
    // Clearing the override brings back the detected manager.
    chooseManager(*detected, std::nullopt);
    EXPECT_EQ(header->managerBadge().text(), QStringLiteral("pnpm"));

    header->setWorkspace(bare);
    EXPECT_EQ(header->managerBadge().text(), QStringLiteral("Choose manager"));
    EXPECT_EQ(header->projectTitle().title(), QStringLiteral("undecided"));

    // A closed project is not kept alive by the header that showed it.
    header->rebuildProjectMenu();
    std::weak_ptr<ProjectWorkspace> closed = bare;
    model->closeProject(bare);
    // Drops the test's own reference; expiry then shows that neither the header nor its menu holds
    // one.
    bare.reset();
    EXPECT_TRUE(closed.expired());
}

// Across widths from 620 to 1600 and three title and badge combinations, the title stays centred,
// touches no control, and is either whole or shortened with an ellipsis.
TEST_F(ProjectHeaderTest, TitleAndControlsNeverOverlapAtAnyWidth) {
    const QByteArray scripts = packageJson({{"serve", "serve"}});
    // Two lock files: no manager is detected and the badge asks for one.
    auto undecided = [&](const QString& name) {
        const QString folder = area.project(name, scripts);
        writeFile(folder + QStringLiteral("/pnpm-lock.yaml"), "");
        writeFile(folder + QStringLiteral("/yarn.lock"), "");
        return model->openProject(folder, true).value();
    };
    // Builds a project with a single pnpm lock file so its badge reads "pnpm".
    auto locked = [&](const QString& name) {
        const QString folder = area.project(name, scripts);
        writeFile(folder + QStringLiteral("/pnpm-lock.yaml"), "");
        return model->openProject(folder, true).value();
    };
    struct Case {
        std::shared_ptr<ProjectWorkspace> workspace;
        QString badge;
    };
    // This name is 11 + 40 + 4 = 55 characters: long enough to be shortened at narrow widths.
    const QString longName =
        QStringLiteral("storefront-") + QString(40, u'x') + QStringLiteral("-end");
    // The cases pair a short and a long title with the wide "Choose manager" badge, plus a long
    // title with the narrower "pnpm" badge.
    const QList<Case> cases = {
        {undecided(QStringLiteral("storefront")), QStringLiteral("Choose manager")},
        {undecided(QStringLiteral("a-") + longName), QStringLiteral("Choose manager")},
        {locked(QStringLiteral("b-") + longName), QStringLiteral("pnpm")},
    };
    auto header = showHeader(cases.front().workspace);
    for (const Case& each : cases) {
        header->setWorkspace(each.workspace);
        for (const int width : {620, 660, 780, 1000, 1600}) {
            header->resize(width, 38);
            QApplication::processEvents();
            // Labels any failure below with the case's badge and the width.
            SCOPED_TRACE(QStringLiteral("%1 at %2").arg(each.badge).arg(width).toStdString());
            // A fatal check, because every geometry expectation after it assumes this badge text.
            ASSERT_EQ(header->managerBadge().text(), each.badge);
            const QRect title = header->projectTitle().geometry();
            // The centre stays within one pixel of half the width, for example 310 at 620 pixels.
            EXPECT_NEAR(title.center().x(), width / 2.0, 1.0);
            // The casts give the initializer list a single element type, QWidget*.
            for (QWidget* control : {static_cast<QWidget*>(&header->sidebarToggle()),
                                     static_cast<QWidget*>(&header->managerBadge()),
                                     static_cast<QWidget*>(&header->terminalToggle()),
                                     static_cast<QWidget*>(&header->openProjectButton())})
                EXPECT_FALSE(title.intersects(control->geometry()))
                    << control->objectName().toStdString();
            const QString shown = header->projectTitle().shownTitle();
            // Only a shortened title may differ from the full one, and it must then contain an
            // ellipsis.
            EXPECT_TRUE(shown == header->projectTitle().title() || shown.contains(u'…'));
        }
    }

    // Captures the tightest case: the narrowest width with the widest badge.
    header->setWorkspace(cases.front().workspace);
    header->resize(620, 38);
    QApplication::processEvents();
    saveScreenshot(header->grab().toImage(), QStringLiteral("header-620-choose-manager.png"));
}

// Checks the project menu's layout, the recent list, the package-manager choice, the script order
// and visibility items, and the two folder items.
TEST_F(ProjectHeaderTest, ProjectMenuFollowsTheStateAndStoresTheManagerChoice) {
    auto other = open(QStringLiteral("other"));
    auto workspace = open(QStringLiteral("web"));
    // Opening both at once records them as recent projects.
    model->openProjects({other->folderURL(), workspace->folderURL()}); // remembered as recent
    auto header = showHeader(workspace);
    header->rebuildProjectMenu();
    QMenu& menu = header->projectMenu();
    EXPECT_EQ(describe(menu),
              QStringList({"Open Project…", "Open Recent", "-", "Package Manager",
                           "Reset Script Order (off)", "Hide All Scripts", "Show All Scripts (off)",
                           "-", "Show in File Manager", "Open in Terminal", "-",
                           "Create AGENTS.md with Ploverkit"}));
    QMenu* recent = item(menu, QStringLiteral("Open Recent"))->menu();
    ASSERT_TRUE(recent);
    // The recent list has web before other.
    EXPECT_EQ(describe(*recent), QStringList({"web", "other"}));
    // The second recent entry is other; triggering it makes other the active workspace.
    recent->actions()[1]->trigger();
    EXPECT_EQ(*model->activeWorkspaceID(), other->folderURL());

    // With no override, Automatic is the only mark, even for a detected manager.
    QMenu* managers = item(menu, QStringLiteral("Package Manager"))->menu();
    ASSERT_TRUE(managers);
    EXPECT_EQ(describe(*managers),
              QStringList({"[x] Automatic", "-", "bun", "pnpm", "yarn", "npm"}));
    // Choosing yarn stores it as the workspace's override.
    item(*managers, QStringLiteral("yarn"))->trigger();
    EXPECT_EQ(workspace->managerOverride(), PackageManager::yarn);
    header->rebuildProjectMenu();
    managers = item(menu, QStringLiteral("Package Manager"))->menu();
    EXPECT_EQ(describe(*managers),
              QStringList({"Automatic", "-", "bun", "pnpm", "[x] yarn", "npm"}));
    // Choosing the marked entry again leaves it as it is.
    item(*managers, QStringLiteral("[x] yarn").mid(4))->trigger();
    EXPECT_EQ(workspace->managerOverride(), PackageManager::yarn);
    item(*managers, QStringLiteral("Automatic"))->trigger();
    EXPECT_EQ(workspace->managerOverride(), std::nullopt);

    // Order and visibility items follow the workspace.
    workspace->moveScript(QStringLiteral("ok"), QStringLiteral("serve"));
    header->rebuildProjectMenu();
    EXPECT_TRUE(item(menu, QStringLiteral("Reset Script Order"))->isEnabled());
    // Once every script is hidden, Hide All is disabled and Show All is enabled.
    item(menu, QStringLiteral("Hide All Scripts"))->trigger();
    header->rebuildProjectMenu();
    EXPECT_FALSE(item(menu, QStringLiteral("Hide All Scripts"))->isEnabled());
    EXPECT_TRUE(item(menu, QStringLiteral("Show All Scripts"))->isEnabled());
    // Resetting empties the custom order.
    item(menu, QStringLiteral("Reset Script Order"))->trigger();
    EXPECT_TRUE(workspace->customScriptOrderIDs().isEmpty());

    item(menu, QStringLiteral("Show in File Manager"))->trigger();
    item(menu, QStringLiteral("Open in Terminal"))->trigger();
    // Each service receives the workspace's folderURL unchanged, once per trigger.
    EXPECT_EQ(revealed, QStringList({workspace->folderURL()}));
    EXPECT_EQ(terminals, QStringList({workspace->folderURL()}));
}

// The AGENTS.md item is worded by the file's state (absent, without a section, with an older
// section); triggering it writes the current section, after which the item is checked and
// disabled.
TEST_F(ProjectHeaderTest, AgentsItemNamesTheFileStateAndWritesTheSection) {
    auto workspace = open(QStringLiteral("web"));
    auto header = showHeader(workspace);
    const QString agentsPath = workspace->folderURL() + QStringLiteral("/AGENTS.md");
    // Rebuilds the menu and finds the item by object name, because its title changes with the
    // file's state.
    auto agentsItem = [&] {
        header->rebuildProjectMenu();
        return header->projectMenu().findChild<QAction*>(QStringLiteral("agentsFileItem"));
    };

    struct Case {
        QByteArray content; // empty: no file
        QString title;
    };
    // A file whose section carries the older version=1 marker.
    const QByteArray older = "# Notes\n\n<!-- ploverkit:begin version=1 -->\nold\n"
                             "<!-- ploverkit:end -->\n";
    const Case cases[] = {
        {"", QStringLiteral("Create AGENTS.md with Ploverkit")},
        {"# Notes\n", QStringLiteral("Add Ploverkit to AGENTS.md")},
        {older, QStringLiteral("Update Ploverkit in AGENTS.md")},
    };
    for (const Case& c : cases) {
        // The file is removed each time, so the empty-content case runs with no file at all.
        QFile::remove(agentsPath);
        if (!c.content.isEmpty())
            writeFile(agentsPath, c.content);
        QAction* action = agentsItem();
        ASSERT_TRUE(action);
        EXPECT_EQ(action->text(), c.title);
        EXPECT_TRUE(action->isEnabled());
        EXPECT_FALSE(action->isChecked());

        // Choosing it writes the current section; the item then reads as added.
        action->trigger();
        EXPECT_EQ(agentsSectionStatus(workspace->folderURL()), AgentsSectionStatus::current);
        QFile file(agentsPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        // The written section names the command-line path set in showHeader.
        EXPECT_TRUE(written.contains("/usr/local/bin/ploverkit"));
        // Existing text is kept ahead of the added or replaced section.
        if (c.content.startsWith("# Notes")) {
            EXPECT_TRUE(written.startsWith("# Notes\n"));
        }
        QAction* done = agentsItem();
        // After writing, the item reads as done, is checked, and can no longer be chosen.
        EXPECT_EQ(done->text(), QStringLiteral("Ploverkit Added to AGENTS.md"));
        EXPECT_TRUE(done->isChecked());
        EXPECT_FALSE(done->isEnabled());
    }
}

// The toggle shows and hides the workspace's terminal, filling its background while the terminal
// is shown and showing a dot while a hidden terminal is running a command.
TEST_F(ProjectHeaderTest, TerminalToggleShowsTheTerminalAndADotWhileAHiddenOneIsBusy) {
    auto workspace = open(QStringLiteral("web"));
    auto header = showHeader(workspace);
    HeaderIconButton& toggle = header->terminalToggle();
    EXPECT_FALSE(toggle.isOn());
    // Off means no fill; on means a fill opacity of 0.14.
    EXPECT_EQ(toggle.fillOpacity(), 0);

    // The first click creates the terminal session and shows it.
    toggle.click();
    EXPECT_TRUE(workspace->isTerminalVisible());
    ASSERT_TRUE(workspace->terminalSession());
    EXPECT_TRUE(toggle.isOn());
    EXPECT_EQ(toggle.fillOpacity(), 0.14);
    EXPECT_EQ(toggle.toolTip(), QStringLiteral("Hide Terminal (Ctrl+`)"));
    EXPECT_EQ(toggle.accessibleName(), QStringLiteral("Hide Terminal"));

    auto shell = workspace->terminalSession();
    // Input is sent only once the shell is active.
    ASSERT_TRUE(waitUntil([&] { return shell->status().isActive(); }));
    // The carriage return acts as Enter; sleep keeps a command running long enough for the checks.
    shell->sendInput("sleep 30\r");
    ASSERT_TRUE(waitUntil([&] { return shell->isRunningCommand(); }));
    EXPECT_FALSE(toggle.isDotVisible()); // the terminal is shown

    toggle.click();
    EXPECT_FALSE(workspace->isTerminalVisible());
    // The dot appears after the terminal is hidden while busy; the test polls because the change
    // does not happen synchronously.
    EXPECT_TRUE(waitUntil([&] { return toggle.isDotVisible(); }));
    EXPECT_EQ(toggle.toolTip(), QStringLiteral("Show Terminal (Ctrl+`)"));

    // Showing the terminal again removes the dot and restores the fill.
    toggle.click();
    EXPECT_FALSE(toggle.isDotVisible());
    EXPECT_EQ(toggle.fillOpacity(), 0.14);
}

// Open in Terminal, using the real services, starts the terminal emulator found on PATH in the
// project folder, with no arguments and in a session of its own, even for a folder name holding
// shell syntax.
TEST_F(ProjectHeaderTest, OpenInTerminalStartsTheTerminalInTheFolderWithoutAShell) {
    // The fake terminal below uses ps to read its session ID.
    ASSERT_TRUE(programInstalled("ps"));
    // A fake terminal that notes where it was started and with what arguments.
    const QString bin = area.root() + QStringLiteral("/terminal-bin");
    QDir().mkpath(bin);
    const QString note = area.root() + QStringLiteral("/terminal-note");
    // The script records its working folder, its argument count and its session ID to a temporary
    // file, then moves it into place, so the note appears complete the moment it exists.
    writeExecutable(bin + QStringLiteral("/x-terminal-emulator"),
                    "#!/bin/sh\nsid=$(ps -o sid= -p $$ | tr -d ' ')\n"
                    "{ pwd; echo \"args:$#\"; echo \"session:$sid\"; } "
                    "> \"$PLOVERKIT_TERMINAL_NOTE.tmp\"\n"
                    "mv \"$PLOVERKIT_TERMINAL_NOTE.tmp\" \"$PLOVERKIT_TERMINAL_NOTE\"\n");
    const QByteArray oldPath = qgetenv("PATH");
    // Prepends the fake terminal's folder so its x-terminal-emulator is found first.
    qputenv("PATH", QFile::encodeName(bin) + ":" + oldPath);
    qputenv("PLOVERKIT_TERMINAL_NOTE", QFile::encodeName(note));

    // The second name contains a quote and a command substitution.
    const QString names[] = {QStringLiteral("web"), QStringLiteral("a'b $(x)")};
    for (const QString& name : names) {
        QFile::remove(note);
        auto workspace = open(name);
        // No setMenuServices call here, so the header uses its default services.
        auto header = std::make_unique<ProjectHeader>(*model, workspace); // the real services
        header->rebuildProjectMenu();
        item(header->projectMenu(), QStringLiteral("Open in Terminal"))->trigger();
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(note); })) << name.toStdString();
        QFile file(note);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        // Three echoed lines plus the empty string that split() yields after the final line feed.
        ASSERT_EQ(lines.size(), 4) << name.toStdString();
        EXPECT_EQ(lines[0], workspace->folderURL());
        // Zero arguments: the folder is not passed to the terminal as a command.
        EXPECT_EQ(lines[1], QStringLiteral("args:0"));
        // Detached: a session of its own, not the application's.
        EXPECT_NE(lines[2], QStringLiteral("session:%1").arg(::getsid(0)));
    }
    // Nothing ran the folder's name as a command.
    EXPECT_FALSE(QFile::exists(area.root() + QStringLiteral("/x")));

    // No terminal on the machine: nothing happens.
    qputenv("PATH", QFile::encodeName(area.root() + QStringLiteral("/nothing-here")));
    EXPECT_FALSE(openInTerminal(area.root()));

    // Restores the environment for the tests that follow.
    qputenv("PATH", oldPath);
    qunsetenv("PLOVERKIT_TERMINAL_NOTE");
}

// Clicking the title opens the project menu just below the title, then saves a screenshot of the
// header with the open menu.
TEST_F(ProjectHeaderTest, ClickingTheTitleOpensTheMenuBelowIt) {
    const QString folder =
        area.project(QStringLiteral("storefront"), packageJson({{"dev", "dev"}}));
    writeFile(folder + QStringLiteral("/pnpm-lock.yaml"), "");
    auto workspace = model->openProject(folder, true).value();
    auto header = showHeader(workspace);
    ProjectTitleButton& title = header->projectTitle();
    EXPECT_EQ(title.shownTitle(), QStringLiteral("storefront"));
    EXPECT_EQ(header->managerBadge().text(), QStringLiteral("pnpm"));

    QMenu& menu = header->projectMenu();
    title.click();
    // The menu opens asynchronously after the click, so the test polls until it is visible.
    ASSERT_TRUE(waitUntil([&] { return menu.isVisible(); }));
    // Its top left corner just under the title's drawn left edge, inside the room the button
    // keeps around it for the keyboard's focus ring.
    EXPECT_EQ(menu.pos(),
              title.mapToGlobal(QPoint(ProjectTitleButton::kRingPadding, title.height() + 2)));
    EXPECT_EQ(describe(menu),
              QStringList({"Open Project…", "Open Recent", "-", "Package Manager",
                           "Reset Script Order (off)", "Hide All Scripts", "Show All Scripts (off)",
                           "-", "Show in File Manager", "Open in Terminal", "-",
                           "Create AGENTS.md with Ploverkit"}));

    // The header with the menu where it opened.
    const QImage menuImage = menu.grab().toImage();
    // The menu's offset within the header, in the header's own coordinates.
    const QPoint menuAt = menu.pos() - header->mapToGlobal(QPoint(0, 0));
    const int scale = 2;
    // Logical size: the header's width by the menu's bottom plus 4 pixels; multiplying by scale
    // gives the image's size in device pixels.
    QImage shot(QSize(header->width(),
                      menuAt.y() + 4 + menuImage.height() / int(menuImage.devicePixelRatio())) *
                    scale,
                QImage::Format_ARGB32_Premultiplied);
    shot.setDevicePixelRatio(scale);
    // A solid background, so any translucent parts of the widgets are drawn over a known colour.
    shot.fill(QColor::fromRgbF(0.035f, 0.035f, 0.043f));
    QPainter painter(&shot);
    // Draws the header with its children first, then the menu image at the offset where it opened.
    header->render(&painter, {}, {}, QWidget::DrawChildren);
    painter.drawImage(menuAt, menuImage);
    painter.end();
    saveScreenshot(shot, QStringLiteral("header-with-project-menu.png"));
    menu.hide();
}

// Show in File Manager, from both the header's menu and a project tab's context menu, hands the
// desktop the folder as a file URL, here with "&" and "$(x)" in its name.
TEST_F(ProjectHeaderTest, ShowInFileManagerHandsTheFolderToTheDesktop) {
    auto workspace = open(QStringLiteral("R&D $(x)"));
    // desktop.urls collects the URLs handed to the desktop during this test.
    UrlRecorder desktop;
    ProjectHeader header(*model, workspace); // the desktop's own services
    header.rebuildProjectMenu();
    item(header.projectMenu(), QStringLiteral("Show in File Manager"))->trigger();

    // The project tab's context menu must hand over the same URL.
    ProjectTab tab(workspace);
    QMenu menu;
    tab.fillContextMenu(menu);
    item(menu, QStringLiteral("Show in File Manager"))->trigger();

    const QUrl folder = QUrl::fromLocalFile(workspace->folderURL());
    // Both triggers produce exactly one file URL each, built from folderURL.
    EXPECT_EQ(desktop.urls, QList<QUrl>({folder, folder}));
}
