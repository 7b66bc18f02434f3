// The window's frame over a real model: the empty view and its drop target, the stack of
// one project (header, tab bar, banners, split) and the split's widths and drag.
#include "Ploverkit/base/UniqueFd.h"
#include "Ploverkit/interface/output/OutputPane.h"
#include "Ploverkit/interface/style/DesktopMotion.h"
#include "Ploverkit/interface/tabs/ProjectTabBar.h"
#include "Ploverkit/interface/window/AnimatedScriptSplit.h"
#include "Ploverkit/interface/window/ContentView.h"
#include "Ploverkit/interface/window/EmptyProjectView.h"
#include "Ploverkit/interface/window/ErrorBanner.h"
#include "Ploverkit/interface/window/HeaderIconButton.h"
#include "Ploverkit/interface/window/ProjectHeader.h"
#include "Ploverkit/interface/window/ProjectTitleButton.h"
#include "Ploverkit/interface/window/WorkspaceView.h"
#include "interface/InterfaceTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

class ContentViewTest : public InterfaceTest {
protected:
    // Lays the view out at `size` as the main window's content.
    void showAt(ContentView& view, QSize size) {
        view.resize(size);
        view.show();
        QApplication::processEvents();
    }
    QString labelText(const QWidget& root, const QString& name) {
        const auto* label = findNamed<QLabel>(root, name);
        return label ? label->text() : QString();
    }
};

// The text a menu draws for the item title `title`: a doubled ampersand as one, a single
// one (the mnemonic's mark) not at all.
QString drawnMenuText(const QString& title) {
    QString drawn;
    for (qsizetype index = 0; index < title.size(); ++index) {
        if (title[index] == u'&' && ++index == title.size())
            break;
        drawn += title[index];
    }
    return drawn;
}

// Sends a drag of `urls` over the view and, when `drop` is set, drops it; whether the
// drop was accepted.
bool dragOver(ContentView& view, const QList<QUrl>& urls, bool drop) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint at(100, 100);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &enter);
    if (!drop)
        return enter.isAccepted();
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &dropped);
    return dropped.isAccepted();
}

TEST_F(ContentViewTest, TheEmptyWindowShowsItsTextsAndGlowsWhileFoldersAreDraggedOverIt) {
    model->closeAllProjects();
    model->clearRecentProjects();
    ContentView view(*model);
    showAt(view, {780, 520});
    EmptyProjectView& empty = view.emptyView();
    ASSERT_FALSE(view.isShowingWorkspace());
    EXPECT_EQ(labelText(empty, QStringLiteral("emptyTitle")), QStringLiteral("Open a Project"));
    EXPECT_EQ(labelText(empty, QStringLiteral("emptyHint")),
              QStringLiteral("Choose or drop a folder containing package.json."));
    EXPECT_EQ(findNamed<QLabel>(empty, QStringLiteral("emptyTitle"))->font().pixelSize(), 17);
    EXPECT_TRUE(isShown(findNamed(empty, QStringLiteral("openProjectButton"))));
    EXPECT_FALSE(isShown(findNamed(empty, QStringLiteral("openRecentButton"))));
    EXPECT_FALSE(isShown(findNamed(empty, QStringLiteral("emptyError"))));
    // The window background at a corner, under the faint glow that ends 310 from the middle.
    const QImage idle = view.grab().toImage();
    EXPECT_EQ(idle.pixelColor(2, 2), QColor(9, 9, 11));
    saveScreenshot(view, QStringLiteral("empty-window"));

    ASSERT_TRUE(dragOver(view, {QUrl::fromLocalFile(folder)}, false));
    EXPECT_TRUE(view.isDropTargeted());
    EXPECT_EQ(labelText(empty, QStringLiteral("emptyTitle")), QStringLiteral("Drop to Open"));
    EXPECT_DOUBLE_EQ(empty.glowOpacity(), 0.17);
    const QImage targeted = view.grab().toImage();
    const QPoint middle(390, 160);
    EXPECT_GT(targeted.pixelColor(middle).blue(), idle.pixelColor(middle).blue());

    QDragLeaveEvent leave;
    QApplication::sendEvent(&view, &leave);
    EXPECT_EQ(labelText(empty, QStringLiteral("emptyTitle")), QStringLiteral("Open a Project"));
    EXPECT_DOUBLE_EQ(empty.glowOpacity(), 0.07);

    // Return is the window's default action: the open panel.
    int panels = 0;
    model->chooseProjectFolders = [&] { return ++panels, QStringList(); };
    view.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return view.isActiveWindow(); }, 5000));
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return panels == 1; }, 5000));
}

TEST_F(ContentViewTest, DroppedFoldersOpenInOrderAndFilesAloneAreRefused) {
    model->closeAllProjects();
    model->clearRecentProjects();
    const QString second = makeShellProject(area, QStringLiteral("api"), {{"dev", "true"}});
    const QString file = folder + QStringLiteral("/package.json");
    ContentView view(*model);
    showAt(view, {780, 520});

    EXPECT_FALSE(dragOver(view, {QUrl::fromLocalFile(file)}, true));
    EXPECT_TRUE(model->workspaces().isEmpty());
    EXPECT_FALSE(dragOver(view, {QUrl(QStringLiteral("https://example.com/site/"))}, true));
    EXPECT_TRUE(model->workspaces().isEmpty());

    // A folder from the file manager may come with or without its trailing slash.
    ASSERT_TRUE(dragOver(view,
                         {QUrl::fromLocalFile(second + u'/'), QUrl::fromLocalFile(file),
                          QUrl::fromLocalFile(folder)},
                         true));
    ASSERT_EQ(model->workspaces().size(), 2);
    EXPECT_EQ(model->workspaces()[0]->folderURL(), QFileInfo(second).canonicalFilePath());
    EXPECT_EQ(model->workspaces()[1]->folderURL(), QFileInfo(folder).canonicalFilePath());
    EXPECT_EQ(model->recentProjects().size(), 2);
    EXPECT_TRUE(view.isShowingWorkspace());
    EXPECT_FALSE(view.isDropTargeted());
}

TEST_F(ContentViewTest, OpenRecentListsTheLastPathComponentOfEachRecentFolder) {
    model->closeAllProjects();
    model->clearRecentProjects();
    const QString other = area.root() + QStringLiteral("/elsewhere");
    makeShellProject(area, QStringLiteral("elsewhere/web"), {{"dev", "true"}});
    model->rememberRecentProject(folder);
    model->rememberRecentProject(other + QStringLiteral("/web"));
    model->rememberRecentProject(area.root() + QStringLiteral("/shop"));
    ContentView view(*model);
    showAt(view, {780, 520});
    EXPECT_TRUE(isShown(findNamed(view.emptyView(), QStringLiteral("openRecentButton"))));
    EXPECT_EQ(view.emptyView().recentTitles(),
              QStringList({QStringLiteral("shop"), QStringLiteral("web"), QStringLiteral("web")}));

    model->setErrorMessage(QStringLiteral("“shop” has no package.json."));
    EXPECT_TRUE(isShown(findNamed(view.emptyView(), QStringLiteral("emptyError"))));
    EXPECT_EQ(labelText(view.emptyView(), QStringLiteral("emptyErrorText")),
              QStringLiteral("“shop” has no package.json."));
}

TEST_F(ContentViewTest, ARecentFolderNamedWithAnAmpersandShowsItLiterally) {
    model->closeAllProjects();
    model->clearRecentProjects();
    model->rememberRecentProject(area.root() + QStringLiteral("/R&D"));
    ContentView view(*model);
    showAt(view, {780, 520});
    const QStringList titles = view.emptyView().recentTitles();
    ASSERT_EQ(titles.size(), 1);
    EXPECT_EQ(drawnMenuText(titles.front()), QStringLiteral("R&D"));
    EXPECT_TRUE(QKeySequence::mnemonic(titles.front()).isEmpty());
}

TEST_F(ContentViewTest, OneProjectHasNoTabBarTwoHaveItAndTheBannersStackInOrder) {
    ContentView view(*model);
    showAt(view, {1000, 640});
    WorkspaceView& workspaceView = view.workspaceView();
    ASSERT_TRUE(view.isShowingWorkspace());
    EXPECT_EQ(workspaceView.header().geometry(), QRect(0, 0, 1000, 38));
    EXPECT_EQ(workspaceView.header().projectTitle().title(), QStringLiteral("web"));
    EXPECT_FALSE(workspaceView.tabBar().isVisible());
    EXPECT_EQ(workspaceView.split().geometry(), QRect(0, 38, 1000, 602));

    const QString second = makeShellProject(area, QStringLiteral("api"), {{"dev", "true"}});
    model->openProjects({second});
    QApplication::processEvents();
    EXPECT_TRUE(workspaceView.tabBar().isVisible());
    EXPECT_EQ(workspaceView.tabBar().geometry(), QRect(0, 38, 1000, 30));
    EXPECT_EQ(workspaceView.split().y(), 68);
    EXPECT_EQ(workspaceView.header().projectTitle().title(), QStringLiteral("api"));

    // Both banners, the application's above the project's.
    model->setErrorMessage(QStringLiteral("Couldn’t open “gone”."));
    model->activeWorkspace()->setErrorMessage(QStringLiteral("package.json isn’t valid."));
    QApplication::processEvents();
    ErrorBanner& application = workspaceView.applicationBanner();
    ErrorBanner& project = workspaceView.workspaceBanner();
    ASSERT_TRUE(application.isVisible() && project.isVisible());
    EXPECT_EQ(application.y(), 68);
    EXPECT_EQ(project.y(), application.geometry().bottom() + 1);
    EXPECT_EQ(workspaceView.split().y(), project.geometry().bottom() + 1);
    EXPECT_EQ(application.message(), QStringLiteral("Couldn’t open “gone”."));
    saveScreenshot(view, QStringLiteral("banners"));

    QTest::mouseClick(findNamed<QAbstractButton>(application, QStringLiteral("errorBannerDismiss")),
                      Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(model->errorMessage().has_value());
    EXPECT_FALSE(application.isVisible());
    EXPECT_TRUE(project.isVisible());
    QTest::mouseClick(findNamed<QAbstractButton>(project, QStringLiteral("errorBannerDismiss")),
                      Qt::LeftButton);
    EXPECT_FALSE(model->activeWorkspace()->errorMessage().has_value());

    model->closeProject(model->activeWorkspace());
    QApplication::processEvents();
    EXPECT_FALSE(workspaceView.tabBar().isVisible());
    EXPECT_EQ(workspaceView.header().projectTitle().title(), QStringLiteral("web"));
}

TEST(AnimatedScriptSplitWidths, BoundAndShownWidthFollowTheOfferedWidth) {
    struct Case {
        double offered;
        double wanted;
        double bound;
        double shown;
    };
    for (const Case& c : std::vector<Case>{{1000, 320, 320, 320},
                                           {780, 320, 320, 320},
                                           {688, 320, 320, 320},
                                           {620, 320, 252, 252},
                                           {580, 320, 220, 220},
                                           {1000, 100, 320, 220}}) {
        EXPECT_EQ(AnimatedScriptSplit::widthBound(c.offered), c.bound) << c.offered;
        EXPECT_EQ(AnimatedScriptSplit::shownWidth(c.offered, c.wanted), c.shown) << c.offered;
    }
}

TEST_F(ContentViewTest, TheSplitLaysOutDragsWithinItsBoundsAndHidesTheSidebar) {
    ContentView view(*model);
    showAt(view, {1000, 640});
    AnimatedScriptSplit& split = view.workspaceView().split();
    ASSERT_TRUE(split.sidebar() && split.pane());
    EXPECT_EQ(split.sidebar()->geometry(), QRect(0, 0, 320, 602));
    EXPECT_EQ(split.divider()->geometry(), QRect(320, 0, 8, 602));
    EXPECT_EQ(split.pane()->geometry(), QRect(328, 0, 672, 602));
    saveScreenshot(view, QStringLiteral("project-idle"));

    // A press that moves less than a point is no drag.
    split.dividerPressed(500);
    split.dividerMoved(500.5);
    EXPECT_FALSE(split.isDragging());
    split.dividerReleased();
    EXPECT_EQ(split.sidebarWidth(), 320);

    // Dragged 150 to the left, it stops at 220.
    QWidget* divider = split.divider();
    const QPoint grip(4, 300);
    QTest::mousePress(divider, Qt::LeftButton, Qt::NoModifier, grip);
    QTest::mouseMove(divider, grip - QPoint(150, 0));
    EXPECT_TRUE(split.isDragging());
    QTest::mouseRelease(divider, Qt::LeftButton, Qt::NoModifier, grip - QPoint(150, 0));
    EXPECT_EQ(split.sidebarWidth(), 220);
    EXPECT_EQ(split.pane()->geometry(), QRect(228, 0, 772, 602));

    // From 250, 80 to the right stops at 320; in a 620 window the bound is 252.
    split.setSidebarWidth(250);
    QTest::mousePress(split.divider(), Qt::LeftButton, Qt::NoModifier, grip);
    QTest::mouseMove(split.divider(), grip + QPoint(80, 0));
    QTest::mouseRelease(split.divider(), Qt::LeftButton, Qt::NoModifier, grip + QPoint(80, 0));
    EXPECT_EQ(split.sidebarWidth(), 320);
    showAt(view, {620, 480});
    EXPECT_EQ(split.sidebar()->width(), 252);
    EXPECT_EQ(split.sidebarWidth(), 320);
    showAt(view, {780, 520});
    EXPECT_EQ(split.sidebar()->width(), 320);

    // Hidden, the pane takes the whole width; a drag then changes nothing.
    split.setSidebarVisible(false);
    EXPECT_TRUE(split.isAnimating());
    ASSERT_TRUE(waitUntil([&] { return !split.isAnimating(); }, 5000));
    EXPECT_EQ(split.pane()->geometry(), QRect(0, 0, 780, split.height()));
    const QWidget* const hiddenSidebar = split.sidebar();
    const QWidget* const hiddenDivider = split.divider();
    ASSERT_TRUE(hiddenSidebar && hiddenDivider);
    EXPECT_FALSE(hiddenSidebar->isVisible());
    EXPECT_FALSE(hiddenDivider->isVisible());
    split.dividerPressed(100);
    split.dividerMoved(20);
    EXPECT_EQ(split.sidebarWidth(), 320);

    // Another project keeps the window's width and hidden sidebar.
    split.setSidebarWidth(240);
    const QString second = makeShellProject(area, QStringLiteral("api"), {{"dev", "true"}});
    model->openProjects({second});
    QApplication::processEvents();
    EXPECT_EQ(view.workspaceView().outputPane()->workspace(), model->activeWorkspace());
    EXPECT_FALSE(view.isSidebarVisible());
    EXPECT_EQ(split.sidebarWidth(), 240);
    split.setSidebarVisible(true, false);
    EXPECT_EQ(split.sidebar()->width(), 240);
}

TEST_F(ContentViewTest, TheSidebarToggleSlidesUnlessTheDesktopAsksForReducedMotion) {
    ContentView view(*model);
    showAt(view, {1000, 640});
    AnimatedScriptSplit& split = view.workspaceView().split();
    HeaderIconButton& toggle = view.workspaceView().header().sidebarToggle();
    struct Case {
        bool effects;
        bool slides;
    };
    for (const Case& each : {Case{true, true}, Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(each.effects ? "effects on" : "effects off");
        QApplication::setEffectEnabled(Qt::UI_General, each.effects);
        EXPECT_EQ(isReduceMotionOn(), !each.effects);
        for (const bool hide : {true, false}) {
            QTest::mouseClick(&toggle, Qt::LeftButton);
            EXPECT_EQ(split.isAnimating(), each.slides);
            if (!each.slides) {
                // Already in its final place.
                EXPECT_EQ(split.sidebar()->isVisible(), !hide);
                EXPECT_EQ(split.pane()->x() == 0, hide);
            }
            ASSERT_TRUE(waitUntil([&] { return !split.isAnimating(); }, 5000));
            EXPECT_EQ(split.isSidebarVisible(), !hide);
        }
    }
    QApplication::setEffectEnabled(Qt::UI_General, true);
}

TEST(DesktopMotion, TheDesktopsOwnFilesSayWhetherAnimationsAreOn) {
    struct Case {
        const char* gtk3;
        const char* gtk4;
        const char* kde;
        std::optional<bool> expected;
    };
    const std::vector<Case> cases = {
        {nullptr, nullptr, nullptr, std::nullopt},
        {"[Settings]\ngtk-enable-animations=false\n", nullptr, nullptr, false},
        {"[Settings]\ngtk-enable-animations=true\n", nullptr, nullptr, true},
        {"[Settings]\ngtk-theme-name=Adwaita\n", nullptr, nullptr, std::nullopt},
        {nullptr, "[Settings]\ngtk-enable-animations=0\n", nullptr, false},
        {nullptr, nullptr, "[KDE]\nAnimationDurationFactor=0\n", false},
        {nullptr, nullptr, "[KDE]\nAnimationDurationFactor=0.5\n", true},
        {"[Settings]\ngtk-enable-animations=1\n", nullptr, "[KDE]\nAnimationDurationFactor=0\n",
         false},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(index);
        const Case& each = cases[index];
        QTemporaryDir config;
        auto put = [&](const char* path, const char* text) {
            if (!text)
                return;
            const QString file = config.filePath(QString::fromUtf8(path));
            QDir().mkpath(QFileInfo(file).path());
            writeFile(file, text);
        };
        put("gtk-3.0/settings.ini", each.gtk3);
        put("gtk-4.0/settings.ini", each.gtk4);
        put("kdeglobals", each.kde);
        EXPECT_EQ(desktopAnimationsFromFiles(config.path()), each.expected);
    }
    EXPECT_EQ(desktopAnimationsFromFiles(QString()), std::nullopt);
}

} // namespace

// A program sees its terminal's size change once per sidebar toggle, at the end of the
// slide, and at most every 50 ms while the window is resized step by step.
class TerminalSizeChangesTest : public ContentViewTest {
protected:
    TerminalSizeChangesTest() {
        // Each SIGWINCH the program gets is a line with its count and the new size (rows,
        // columns). The shell runs its trap between two sleeps: signals that arrive within
        // one sleep count once, which only makes the counts smaller.
        const QString counter = makeShellProject(
            area, QStringLiteral("sizes"),
            {{QStringLiteral("sizes"), "n=0\n"
                                       "trap 'n=$((n + 1)); echo \"winch $n $(stty size)\"' WINCH\n"
                                       "echo \"ready $(stty size)\"\n"
                                       "while :; do sleep 0.02; done\n"}});
        model->openProjects({counter});
    }
    int sizeChanges(const ScriptRunSession& run) const {
        return int(run.screen().text().count(QStringLiteral("winch ")));
    }
    static QString screenSize(const ScriptRunSession& run) {
        return QStringLiteral("%1 %2").arg(run.screen().rows()).arg(run.screen().columns());
    }
    // The sizes the program reported on SIGWINCH after its first `skipped` reports.
    static QStringList sizesReportedAfter(const ScriptRunSession& run, int skipped) {
        QStringList sizes;
        for (const QString& line : run.screen().text().split(u'\n'))
            if (line.startsWith(QStringLiteral("winch ")) && skipped-- <= 0)
                sizes << line.section(u' ', 2).trimmed();
        return sizes;
    }
    // Whether the program's last word on its size (its "ready" line, or the last SIGWINCH's)
    // is the size of its screen. A SIGWINCH for a change made just before it asked may
    // still be on its way: it reports that same size again.
    static bool knowsItsScreenSize(const ScriptRunSession& run) {
        return run.screen().text().trimmed().endsWith(u' ' + screenSize(run));
    }
    // The columns of the program's terminal as the kernel holds them: the size the view
    // gave it, whether or not the program has yet been scheduled to hear of it.
    static int terminalColumns(const ScriptRunSession& run) {
        const std::string input = "/proc/" + std::to_string(run.processIdentifier()) + "/fd/0";
        const UniqueFd terminal(::open(input.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
        winsize size{};
        return terminal && ::ioctl(terminal.get(), TIOCGWINSZ, &size) == 0 ? size.ws_col : -1;
    }
};

TEST_F(TerminalSizeChangesTest, ASidebarToggleResizesTheProgramOnceAndADragAtMostEvery50ms) {
    ContentView view(*model);
    showAt(view, {1000, 640});
    const auto sizes = model->activeWorkspace();
    ASSERT_TRUE(sizes && sizes->folderURL().endsWith(QStringLiteral("/sizes")));
    const StartResult started = sizes->startScript(sizes->project().scripts.front(), true);
    ASSERT_TRUE(started.hasValue());
    const auto run = started.value();
    ASSERT_TRUE(waitForText(*run, QStringLiteral("ready"), 60000))
        << run->screen().text().toStdString();
    ASSERT_TRUE(waitUntil([&] { return knowsItsScreenSize(*run); }, 10000))
        << run->screen().text().toStdString();
    AnimatedScriptSplit& split = view.workspaceView().split();
    auto* toggle = findNamed<QAbstractButton>(view, QStringLiteral("sidebarToggle"));
    ASSERT_TRUE(toggle);

    // Once the program has reported the new size, every size it was given on the way has
    // reached it: the toggle gave it only that one (a late report of the old size aside).
    for (int toggles = 0; toggles < 2; ++toggles) {
        const int before = sizeChanges(*run);
        const QString oldSize = screenSize(*run);
        toggle->click();
        ASSERT_TRUE(split.isAnimating());
        ASSERT_TRUE(waitUntil([&] { return !split.isAnimating(); }, 5000));
        ASSERT_TRUE(waitUntil(
            [&] { return screenSize(*run) != oldSize && knowsItsScreenSize(*run); }, 10000))
            << run->screen().text().toStdString();
        QStringList reported = sizesReportedAfter(*run, before);
        reported.removeAll(oldSize);
        EXPECT_EQ(reported, QStringList{screenSize(*run)}) << run->screen().text().toStdString();
    }

    // A window resize that drags on: a step every 10 ms. The program gets the drag's first
    // size at once and its last at the end. What it hears is counted by the program, whose
    // signals merge when it isn't scheduled in time; what it was given is read from its
    // terminal at each step.
    const int dragStart = sizeChanges(*run);
    int columnsGiven = terminalColumns(*run);
    int sizesGiven = 0;
    const auto noteSizeGiven = [&] {
        if (const int columns = terminalColumns(*run); columns != columnsGiven) {
            columnsGiven = columns;
            ++sizesGiven;
        }
    };
    QElapsedTimer clock;
    clock.start();
    for (int width = 1000; width >= 850; width -= 5) {
        view.resize(width, 640);
        spinFor(10);
        noteSizeGiven();
    }
    const qint64 dragged = clock.elapsed();
    ASSERT_TRUE(waitUntil([&] { return knowsItsScreenSize(*run); }, 10000))
        << "the program never got the size the drag ended at: " << run->screen().columns() << "\n"
        << run->screen().text().toStdString();
    noteSizeGiven();
    EXPECT_LE(sizeChanges(*run) - dragStart, int(dragged / 50) + 2);
    EXPECT_GE(sizesGiven, 2);
}
