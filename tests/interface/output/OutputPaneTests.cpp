// The output pane over real runs and the real project shell: what it shows for each
// selection, the run and terminal headers through a run's life, Copy Output, Clear, the
// focus when a run asks for input, and the size handed to the next run.
#include "Ploverkit/interface/output/FormatDuration.h"
#include "Ploverkit/interface/output/ObservedOutputHeader.h"
#include "Ploverkit/interface/output/ObservedOutputView.h"
#include "Ploverkit/interface/output/OutputHeaderElements.h"
#include "Ploverkit/interface/output/OutputHeaderIconButton.h"
#include "Ploverkit/interface/output/OutputPane.h"
#include "Ploverkit/interface/output/TerminalHeader.h"
#include "Ploverkit/interface/style/ElidedLabel.h"
#include "Ploverkit/interface/style/Palette.h"
#include "Ploverkit/interface/window/AnimatedScriptSplit.h"
#include "Ploverkit/interface/window/ContentView.h"
#include "Ploverkit/interface/window/WorkspaceView.h"
#include "interface/InterfaceTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>
#include <cmath>
#include <limits>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

// Each case is traced through formatDuration. 59.9 drops its fraction and gives 00:00:59. 3661 is
// 1 h, 1 min and 1 s. Negative, zero, NaN and both infinities all give zeros. Hours do not wrap at
// a day, so 86400 gives 24:00:00 and 360000 gives 100:00:00.
TEST(FormatDuration, WholeSecondsAsUnwrappedHoursMinutesAndSeconds) {
    const std::vector<std::pair<double, const char*>> cases = {
        {59.9, "00:00:59"},
        {3661, "01:01:01"},
        {-5, "00:00:00"},
        {0, "00:00:00"},
        {86399, "23:59:59"},
        {86400, "24:00:00"},
        {360000, "100:00:00"},
        {std::numeric_limits<double>::quiet_NaN(), "00:00:00"},
        {-std::numeric_limits<double>::infinity(), "00:00:00"},
        {std::numeric_limits<double>::infinity(), "00:00:00"},
    };
    // Streaming `seconds` into the failure message names the input whose text was wrong.
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(formatDuration(seconds), QString::fromUtf8(text)) << seconds;
    // Beyond a 64-bit count the text stays well formed.
    EXPECT_TRUE(formatDuration(1e300).endsWith(QStringLiteral(":07")));
}

// The three scripts go to InterfaceTest as name and shell body. The tests rely on "build" printing
// coloured lines and exiting, "serve" staying alive through `exec sleep 60`, and "ask" blocking in
// `read`.
class OutputPaneTest : public InterfaceTest {
protected:
    // "ask" polls every 0.05 s for ../go, so its prompt appears only when the test writes that
    // file. This lets the test move the focus away first.
    OutputPaneTest()
        : InterfaceTest({
              {QStringLiteral("build"),
               "printf '\\033[1;32m✔\\033[0m compiled \\033[36msrc/app.ts\\033[0m\\n'\n"
               "printf '\\033[33mwarning\\033[0m unused \\033[35mimport\\033[0m\\n'\n"
               "printf 'done'\n"},
              {QStringLiteral("serve"),
               "printf '\\033[1;35m  VITE\\033[0m \\033[35mv5.2.0\\033[0m  ready in "
               "\\033[1m312\\033[0m ms\\n\\n'\n"
               "printf '  \\033[32m➜\\033[0m  \\033[1mLocal\\033[0m:   "
               "\\033[36mhttp://localhost:\\033[1m4000\\033[0m\\033[36m/\\033[0m\\n'\n"
               "printf '  \\033[2m➜  Network: use --host to expose\\033[0m\\n\\n'\n"
               "printf '\\033[2m10:42:07\\033[0m \\033[1;36m[vite]\\033[0m \\033[32mhmr "
               "update\\033[0m \\033[2m/src/App.tsx\\033[0m\\n'\n"
               "printf '\\033[2m10:42:09\\033[0m \\033[1;33m[vite]\\033[0m \\033[33mwarning:"
               "\\033[0m unused import \\033[1mReact\\033[0m\\n'\n"
               "printf 'listening\\n'\n"
               "exec sleep 60\n"},
              // Asks once the test has made the file "go" beside the project folder.
              {QStringLiteral("ask"), "while [ ! -e ../go ]; do sleep 0.05; done\n"
                                      "printf 'Continue? (y/n) '; read answer\n"},
          }) {}

    // The pane inside a whole window's content, shown at `size`.
    ContentView& show(QSize size = {1000, 640}) {
        // Each call replaces any earlier ContentView with a fresh one over the same model.
        // processEvents lets the show and first layout happen before sizes are read.
        content = std::make_unique<ContentView>(*model);
        content->resize(size);
        content->show();
        QApplication::processEvents();
        return *content;
    }
    // This dereferences `content`, so it must follow show().
    OutputPane& pane() const { return *content->workspaceView().outputPane(); }
    // This looks up a descendant of the pane by object name, with a cast to T that defaults to
    // QWidget.
    template <typename T = QWidget> T* named(const QString& name) const {
        return findNamed<T>(pane(), name);
    }
    // A missing label yields an empty string, so the comparison fails instead of dereferencing
    // null.
    QString text(const QString& name) const {
        const auto* label = named<QLabel>(name);
        return label ? label->text() : QString();
    }
    // Lets posted work run, the deletion of replaced widgets included.
    void settle() {
        // Five rounds, because work run in one round can post more. Each round also delivers
        // DeferredDelete, so replaced headers and content are really gone before the next lookup
        // by name.
        for (int turn = 0; turn < 5; ++turn) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // The fixture owns the view; a later show() destroys the previous one.
    std::unique_ptr<ContentView> content;
};

// With nothing selected there is no header at all. With a script selected the header names it, and
// the command hint follows the package manager in effect.
TEST_F(OutputPaneTest, ShowsAPlaceholderTheCommandHintOrTheRunForTheSelection) {
    show();
    workspace->setSelectedScriptID(std::nullopt);
    settle();
    EXPECT_EQ(pane().header(), nullptr);
    EXPECT_EQ(pane().content()->objectName(), QStringLiteral("selectScriptPlaceholder"));

    workspace->setSelectedScriptID(QStringLiteral("serve"));
    settle();
    EXPECT_EQ(pane().header()->objectName(), QStringLiteral("outputHeader"));
    EXPECT_EQ(text(QStringLiteral("headerTitle")), QStringLiteral("serve"));
    EXPECT_EQ(text(QStringLiteral("commandHintLine")), QStringLiteral("$ npm run serve"));
    // The terminal asked for but no shell yet: the script side stays.
    workspace->setTerminalVisible(true);
    settle();
    EXPECT_EQ(pane().header()->objectName(), QStringLiteral("outputHeader"));
    workspace->setTerminalVisible(false);
    // The override replaces the manager used for the hint. It is reset afterwards so that
    // detection from lock files decides the next step.
    workspace->setManagerOverride(PackageManager::pnpm);
    settle();
    EXPECT_EQ(text(QStringLiteral("commandHintLine")), QStringLiteral("$ pnpm run serve"));
    workspace->setManagerOverride(std::nullopt);

    // Two lock files and no choice: no manager, so the placeholder under the name.
    writeFile(folder + QStringLiteral("/package-lock.json"), "{}");
    writeFile(folder + QStringLiteral("/yarn.lock"), "");
    // Detection sees the new lock files only after they land, so the test waits until it reports
    // no manager rather than checking at once.
    ASSERT_TRUE(waitUntil([&] { return !workspace->project().detectedManager; }));
    settle();
    // The header stays even though no command can be built; only the content falls back to the
    // placeholder.
    EXPECT_EQ(pane().header()->objectName(), QStringLiteral("outputHeader"));
    EXPECT_EQ(pane().content()->objectName(), QStringLiteral("selectScriptPlaceholder"));
}

// A finished run keeps its header bound to the session. Its status reads "Done" with the blue dot,
// its duration is frozen, and Clear removes the session.
TEST_F(OutputPaneTest, ARunsHeaderFollowsItsLifeAndClearFallsBackToTheHint) {
    show();
    const auto run = start(QStringLiteral("build"));
    ASSERT_TRUE(waitUntil([&] { return run->status() == RunStatus::succeeded(); }));
    settle();
    auto* header = qobject_cast<ObservedOutputHeader*>(pane().header());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->session(), run);
    EXPECT_EQ(text(QStringLiteral("runStatusText")), QStringLiteral("Done"));
    EXPECT_EQ(named<StatusDot>(QStringLiteral("statusDot"))->color(), Palette::accentBlue());
    EXPECT_FALSE(isShown(named(QStringLiteral("needsInputBadge"))));
    const QString frozen = text(QStringLiteral("sessionDuration"));
    // The frozen time is the run's span in seconds: for example 1500 ms gives 1.5, which formats
    // as 00:00:01.
    EXPECT_EQ(frozen, formatDuration(run->startedAt()->msecsTo(*run->endedAt()) / 1000.0));

    QTest::mouseClick(named<QAbstractButton>(QStringLiteral("copyOutputButton")), Qt::LeftButton);
    // Copy Output places the screen's plain text on the clipboard.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), run->screen().text());
    // The script puts a colour escape between "compiled" and "src/app.ts", so finding them
    // together shows the escapes are not in the copied text.
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(u"compiled src/app.ts"));

    auto* clear = named<QAbstractButton>(QStringLiteral("clearRunButton"));
    // Clear is offered here for the finished run; the running-script test expects it hidden.
    ASSERT_TRUE(isShown(clear));
    QTest::mouseClick(clear, Qt::LeftButton);
    settle();
    EXPECT_EQ(workspace->session(QStringLiteral("build")), nullptr);
    // With the session gone the pane shows the command hint again.
    EXPECT_EQ(text(QStringLiteral("commandHintLine")), QStringLiteral("$ npm run build"));
}

// While "serve" sleeps it stays running: the status reads "Running" with a green dot, Clear is
// hidden, and the clock is under ten seconds.
TEST_F(OutputPaneTest, ARunningScriptShowsItsTimeAndLaysTheNextRunsGridOut) {
    ContentView& view = show();
    const auto run = start(QStringLiteral("serve"));
    ASSERT_TRUE(waitForText(*run, QStringLiteral("listening")));
    // Waiting for "listening" first means the whole banner has been printed before the layout is
    // measured.
    ASSERT_TRUE(waitUntil([&] { return run->status() == RunStatus::running(); }));
    settle();
    EXPECT_EQ(text(QStringLiteral("runStatusText")), QStringLiteral("Running"));
    EXPECT_EQ(named<StatusDot>(QStringLiteral("statusDot"))->color(), QColor(0x30, 0xD1, 0x58));
    EXPECT_FALSE(isShown(named(QStringLiteral("clearRunButton"))));
    EXPECT_TRUE(text(QStringLiteral("sessionDuration")).startsWith(QStringLiteral("00:00:0")));

    // The terminal fills the pane under the header, less its padding.
    auto* output = qobject_cast<ObservedOutputView*>(pane().content());
    ASSERT_TRUE(output);
    const QSize host = output->host().size();
    // At 1000×640 the pane is 1000 − 328 = 672 wide and 602 tall. Removing 12 across, plus the
    // header's 38 and 16 more down, leaves a 660×548 host.
    EXPECT_EQ(host, QSize(672 - 12, 602 - 38 - 16));
    // lastSize is the size most recently handed to a terminal container. The test expects it to
    // equal the host's, since that is the size the next run uses.
    EXPECT_EQ(TerminalScreenContainer::lastSize(), QSizeF(host));
    EXPECT_EQ(output->host().hostedView()->size(), host);
    const QSizeF cell = TerminalView::measuredCellSize();
    // Columns are the room left of the right margin divided by the cell width, truncated by the
    // cast to whole cells.
    EXPECT_EQ(run->screen().columns(),
              static_cast<int>((host.width() - TerminalScreen::kRightMargin) / cell.width()));
    saveScreenshot(view, QStringLiteral("project-running-script"));

    // After the window narrows, the next run starts with the pane's new grid.
    view.resize(780, 520);
    settle();
    const QSize narrower = output->host().size();
    // At 780 wide the host is 780 − 328 − 12 = 440.
    EXPECT_EQ(narrower.width(), 780 - 328 - 12);
    // The new run takes its grid from the narrower host. Columns use the same formula as above,
    // and rows are the host height divided by the cell height, truncated.
    const auto next = start(QStringLiteral("build"), false);
    EXPECT_EQ(next->screen().columns(),
              static_cast<int>((narrower.width() - TerminalScreen::kRightMargin) / cell.width()));
    EXPECT_EQ(next->screen().rows(), static_cast<int>(narrower.height() / cell.height()));
}

// Focus is moved off the terminal before the prompt, so finding it back on the terminal shows the
// input wait moved it.
TEST_F(OutputPaneTest, ARunThatStartsWaitingForInputShowsTheBadgeAndTakesTheFocus) {
    show();
    const auto run = start(QStringLiteral("ask"));
    settle();
    auto* output = qobject_cast<ObservedOutputView*>(pane().content());
    ASSERT_TRUE(output);
    TerminalView* terminal = output->host().hostedView();
    content->setFocus();
    ASSERT_NE(content->focusWidget(), terminal);

    // This file sits beside the project folder, which is where the script's ../go check looks, so
    // the loop ends and the prompt appears.
    writeFile(folder + QStringLiteral("/../go"), "");
    ASSERT_TRUE(waitUntil([&] { return run->isWaitingForInput(); }));
    settle();
    EXPECT_TRUE(isShown(named(QStringLiteral("needsInputBadge"))));
    // The badge takes the place of the status text while the run waits.
    EXPECT_FALSE(isShown(named(QStringLiteral("runStatusText"))));
    EXPECT_EQ(content->focusWidget(), terminal);
    // Answering lets `read` return and the script exit with status 0, so the run ends as
    // succeeded.
    QTest::keyClicks(terminal, QStringLiteral("y\r"));
    ASSERT_TRUE(waitUntil([&] { return run->status() == RunStatus::succeeded(); }));
}

// The project shell's header changes with the shell. An idle shell shows the project name, a busy
// one shows "Running" with a timer and an interrupt button, and an ended one offers a new session
// whose view takes the focus.
TEST_F(OutputPaneTest, TheProjectTerminalHeaderFollowsItsShellAndItsCommand) {
    ContentView& view = show();
    workspace->showTerminal();
    settle();
    auto* header = qobject_cast<TerminalHeader*>(pane().header());
    ASSERT_TRUE(header);
    const auto shell = workspace->terminalSession();
    // existing returns the view already attached to this screen, or null when there is none.
    TerminalView* terminal = TerminalView::existing(shell->screen());
    ASSERT_TRUE(terminal);
    EXPECT_EQ(content->focusWidget(), terminal);
    ASSERT_TRUE(waitUntil([&] { return shell->status() == RunStatus::running(); }));
    settle();
    EXPECT_EQ(text(QStringLiteral("terminalSubtitle")), QStringLiteral("web"));
    EXPECT_EQ(named<StatusDot>(QStringLiteral("statusDot"))->color(), Palette::textTertiary());
    EXPECT_FALSE(isShown(named(QStringLiteral("interruptCommandButton"))));
    EXPECT_TRUE(isShown(named(QStringLiteral("endTerminalSessionButton"))));
    EXPECT_FALSE(isShown(named(QStringLiteral("newSessionButton"))));

    // A command typed into the shell: "Running", its time, and the interrupt button.
    QTest::keyClicks(terminal, QStringLiteral("printf '\\033[32mready\\033[0m\\n'; sleep 30\r"));
    ASSERT_TRUE(waitUntil([&] { return shell->isRunningCommand(); }));
    settle();
    EXPECT_EQ(text(QStringLiteral("terminalSubtitle")), QStringLiteral("Running"));
    EXPECT_EQ(named<StatusDot>(QStringLiteral("statusDot"))->color(), QColor(0x30, 0xD1, 0x58));
    EXPECT_TRUE(isShown(named(QStringLiteral("commandDuration"))));
    saveScreenshot(view, QStringLiteral("project-terminal"));
    // Interrupting ends the sleep, and the subtitle returns to the project name.
    QTest::mouseClick(named<QAbstractButton>(QStringLiteral("interruptCommandButton")),
                      Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !shell->isRunningCommand(); }));
    settle();
    EXPECT_EQ(text(QStringLiteral("terminalSubtitle")), QStringLiteral("web"));

    // Ended, then a new session with a new host that takes the focus.
    QTest::mouseClick(named<QAbstractButton>(QStringLiteral("endTerminalSessionButton")),
                      Qt::LeftButton);
    // Ending the session is asynchronous, so the test waits until the status is no longer active.
    ASSERT_TRUE(waitUntil([&] { return !shell->status().isActive(); }));
    settle();
    EXPECT_EQ(text(QStringLiteral("terminalSubtitle")), QStringLiteral("Ended"));
    EXPECT_FALSE(isShown(named(QStringLiteral("endTerminalSessionButton"))));
    auto* newSession = named<QAbstractButton>(QStringLiteral("newSessionButton"));
    ASSERT_TRUE(isShown(newSession));
    QTest::mouseClick(newSession, Qt::LeftButton);
    settle();
    const auto fresh = workspace->terminalSession();
    ASSERT_NE(fresh, shell);
    // A new header object shows that the pane built a new header for the fresh session rather than
    // rebinding the old one.
    EXPECT_NE(pane().header(), header);
    EXPECT_EQ(content->focusWidget(), TerminalView::existing(fresh->screen()));
}

} // namespace

namespace {
// The name is long enough that it cannot fit the header at 620 wide.
const QString kLongScriptName = QStringLiteral("build-the-whole-storefront-and-its-documentation");

class NarrowOutputHeaderTest : public InterfaceTest {
protected:
    // `exec sleep 30` keeps the run active, so its header stays up while it is measured.
    NarrowOutputHeaderTest()
        : InterfaceTest({{kLongScriptName, "exec sleep 30"}}) {}

    ContentView& show(QSize size) {
        content = std::make_unique<ContentView>(*model);
        content->resize(size);
        content->show();
        // settle runs here rather than a single processEvents, so any widgets replaced during the
        // first layout are already deleted.
        settle();
        return *content;
    }
    OutputPane& pane() const { return *content->workspaceView().outputPane(); }
    void settle() {
        for (int turn = 0; turn < 5; ++turn) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    std::unique_ptr<ContentView> content;
};

// Each one-line text of `header` as drawn: whole, or shortened with "…", and never wider
// than the room it got.
void expectEveryLineFitsOrEndsWithAnEllipsis(QWidget& header) {
    // Activating the layout first makes each label's geometry match the current width before it is
    // measured.
    header.layout()->activate();
    for (const QLabel* label : header.findChildren<QLabel*>()) {
        // Hidden or empty labels draw nothing, so they are skipped.
        if (!label->isVisibleTo(&header) || label->text().isEmpty())
            continue;
        const auto* elided = qobject_cast<const ElidedLabel*>(label);
        // An ElidedLabel is judged by the text it actually draws; a plain QLabel is judged by its
        // full text.
        const QString shown = elided ? elided->shownText() : label->text();
        SCOPED_TRACE(label->text().toStdString() + " shown as " + shown.toStdString());
        EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
        // A shortened line must end in "…", and with the ellipsis chopped off it must be the start
        // of the full text.
        if (shown != label->text()) {
            EXPECT_TRUE(shown.endsWith(u'…'));
            EXPECT_TRUE(label->text().startsWith(shown.chopped(1)));
        }
    }
}
} // namespace

// At 620×420 both header kinds must fit: the terminal header with every button out, then a run
// header with a long title, whose title must be elided.
TEST_F(NarrowOutputHeaderTest, HeaderTitlesShortenWithAnEllipsisInTheNarrowestWindow) {
    ContentView& view = show({620, 420});
    // A running command in the terminal: the header's every button is out.
    workspace->showTerminal();
    const auto shell = workspace->terminalSession();
    ASSERT_TRUE(waitUntil([&] { return shell->status() == RunStatus::running(); }));
    TerminalView* terminal = TerminalView::existing(shell->screen());
    ASSERT_TRUE(terminal);
    QTest::keyClicks(terminal, QStringLiteral("sleep 30\r"));
    ASSERT_TRUE(waitUntil([&] { return shell->isRunningCommand(); }));
    settle();
    ASSERT_TRUE(qobject_cast<TerminalHeader*>(pane().header()));
    expectEveryLineFitsOrEndsWithAnEllipsis(*pane().header());
    saveScreenshot(view, QStringLiteral("terminal-header-620"));

    // A long script name in the run's header.
    workspace->setTerminalVisible(false);
    start(kLongScriptName);
    settle();
    ASSERT_TRUE(qobject_cast<ObservedOutputHeader*>(pane().header()));
    expectEveryLineFitsOrEndsWithAnEllipsis(*pane().header());
    const auto* title = findNamed<ElidedLabel>(*pane().header(), QStringLiteral("headerTitle"));
    ASSERT_TRUE(title);
    EXPECT_TRUE(title->shownText().endsWith(u'…'));
}
