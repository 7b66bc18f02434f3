// Selecting in the terminal view as terminal users expect: the view and its selection hold
// still on their text while output arrives (also at the scroll-back's cap), links and
// lines follow the rows the terminal wrapped, double and triple clicks select words and
// lines, and Shift+click extends.
#include "interface/terminal/HostedTerminal.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStyleHints>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

QByteArray ticks(int from, int to) {
    QByteArray lines;
    for (int number = from; number <= to; ++number)
        lines += "tick " + QByteArray::number(number) + "\r\n";
    return lines;
}

TEST(TerminalViewSelection, AtTheScrollbackCapTheViewAndSelectionStayOnTheirText) {
    HostedTerminal hosted;
    TerminalView& view = *hosted.view;
    hosted.feed(ticks(1, 10'200));
    ASSERT_EQ(hosted.screen->scrollbackCount(), TerminalScreen::kScrollbackLines);

    // Scrolled back, one line selected.
    view.scrollLines(300);
    const QString top = hosted.shownRow(0);
    const QString selected = hosted.shownRow(2);
    ASSERT_TRUE(selected.startsWith(u"tick ")) << selected.toStdString();
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, hosted.at(0, 2));
    QTest::mouseMove(&view, hosted.at(20, 2));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, hosted.at(20, 2));
    ASSERT_EQ(view.selectedText(), selected);

    // Output goes on, each line pushing the oldest out of the full scroll-back: the view
    // and the selection stay on the same text.
    for (int chunk = 0; chunk < 20; ++chunk)
        hosted.feed(ticks(20'000 + chunk * 5, 20'004 + chunk * 5));
    EXPECT_EQ(hosted.shownRow(0), top);
    EXPECT_EQ(view.selectedText(), selected);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), selected);
    saveScreenshot(view, QStringLiteral("terminal-selection-at-cap"));

    // Once the selected line itself leaves the scroll-back, the selection is gone, never
    // moved onto other text; the view shows the oldest lines left.
    hosted.feed(ticks(30'000, 39'800));
    EXPECT_FALSE(view.hasSelection());
    EXPECT_EQ(view.selectedText(), QString());
    EXPECT_EQ(view.scrollOffset(), hosted.screen->scrollbackCount());
}

TEST(TerminalViewSelection, BelowTheCapAClearedScrollbackTakesOnlyItsOwnSelection) {
    HostedTerminal hosted;
    TerminalView& view = *hosted.view;
    hosted.feed(ticks(1, 100) + "live line");
    const int liveRow = hosted.screen->rows() - 1;
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, hosted.at(0, liveRow));
    QTest::mouseMove(&view, hosted.at(8, liveRow));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, hosted.at(8, liveRow));
    ASSERT_EQ(view.selectedText(), QStringLiteral("live line"));
    // The scroll-back goes; the screen's line and its selection stay.
    hosted.screen->clearScrollback();
    QApplication::processEvents();
    EXPECT_EQ(view.selectedText(), QStringLiteral("live line"));
}

TEST(TerminalViewSelection, ErasedSavedLinesTakeTheViewBackToTheScreen) {
    HostedTerminal hosted;
    TerminalView& view = *hosted.view;
    hosted.feed(ticks(1, 100) + "live line");
    const int liveRow = hosted.screen->rows() - 1;
    // Scrolled back, with a selection on a line of the scroll-back.
    view.scrollLines(40);
    ASSERT_EQ(view.scrollOffset(), 40);
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, hosted.at(0, 1));
    QTest::mouseMove(&view, hosted.at(8, 1));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, hosted.at(8, 1));
    ASSERT_TRUE(view.selectedText().startsWith(u"tick "));

    // The program erases the saved lines (as `clear` does after erasing the screen).
    hosted.feed("\x1b[3J");
    EXPECT_EQ(hosted.screen->scrollbackCount(), 0);
    EXPECT_EQ(view.scrollOffset(), 0);
    EXPECT_FALSE(view.hasSelection());
    EXPECT_EQ(hosted.shownRow(liveRow), QStringLiteral("live line"));
    EXPECT_EQ(hosted.shownRow(0), QStringLiteral("tick %1").arg(101 - liveRow));
    view.scrollLines(5);
    EXPECT_EQ(view.scrollOffset(), 0);
}

TEST(TerminalViewSelection, ASelectionReachingIntoAWideCharacterTakesItWhole) {
    HostedTerminal hosted;
    TerminalView& view = *hosted.view;
    // 日本語 covers columns 0 to 5, two cells each; x is column 6.
    hosted.feed("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9ex");
    auto drag = [&](int from, int to) {
        hosted.click(0, 8); // not a double click with the last press
        QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, hosted.at(from, 0));
        QTest::mouseMove(&view, hosted.at(to, 0));
        QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, hosted.at(to, 0));
        return view.selectedText();
    };
    EXPECT_EQ(drag(1, 5), QStringLiteral("日本語")); // right half to right half
    EXPECT_EQ(drag(5, 1), QStringLiteral("日本語")); // and the other way
    EXPECT_EQ(drag(3, 4), QStringLiteral("本語"));   // right half to left half
    EXPECT_EQ(drag(4, 6), QStringLiteral("語x"));

    // The highlight covers what is copied: both halves of the characters at its ends,
    // and no more.
    drag(3, 4);
    const QImage image = view.grab().toImage();
    const QSizeF cell = view.cellSize();
    auto cornerOf = [&](int column) {
        return image.pixelColor(static_cast<int>(column * cell.width()) + 1, 0);
    };
    const QColor highlighted = cornerOf(3);
    EXPECT_NE(highlighted, cornerOf(1));
    EXPECT_EQ(cornerOf(2), highlighted);
    EXPECT_EQ(cornerOf(5), highlighted);
    EXPECT_EQ(cornerOf(6), cornerOf(1));
    saveScreenshot(view, QStringLiteral("terminal-selection-wide-characters"));
}

TEST(TerminalViewLinks, ALinkWrappedOverTwoRowsIsFoundAndOpenedWhole) {
    HostedTerminal hosted;
    TerminalView& view = *hosted.view;
    std::vector<QUrl> opened;
    TerminalView::setLinkOpener([&](const QUrl& url) { opened.push_back(url); });
    const int columns = hosted.screen->columns();
    const QByteArray url = "https://example.com/doc/" + QByteArray(columns, 'a') + "/end";
    // The link wraps from row 0 into row 1; row 3 ends in an address that the program
    // broke itself, so row 4 is not part of it.
    hosted.feed("see " + url + " now\r\n\r\nhttps://example.com/x\r\ny/z\r\n");

    QTest::mouseMove(&view, hosted.at(3, 1));
    EXPECT_EQ(view.cursor().shape(), Qt::PointingHandCursor);
    hosted.click(3, 1);
    hosted.click(6, 0);
    hosted.click(1, 4);
    TerminalView::setLinkOpener({});
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], QUrl(QString::fromLatin1(url)));
    EXPECT_EQ(opened[1], QUrl(QString::fromLatin1(url)));
}

TEST(TerminalViewSelection, DoubleClickSelectsAWordAndTripleClickAWrappedLine) {
    HostedTerminal hosted;
    TerminalView& view = *hosted.view;
    // Double-clicking a link selects it and opens nothing.
    std::vector<QUrl> opened;
    TerminalView::setLinkOpener([&](const QUrl& url) { opened.push_back(url); });
    const int columns = hosted.screen->columns();
    const QByteArray longLine = "echo " + QByteArray(columns, 'w') + " tail";
    hosted.feed("cd /usr/local/lib-x86_64 && echo done.\r\n"
                "open https://example.com/a?b=c&d=e#top, then\r\n"
                "say \"quoted\" (paren) x\r\n" +
                longLine + "\r\n");
    struct Case {
        int column;
        int row;
        QString word;
    };
    const std::vector<Case> cases = {
        {6, 0, QStringLiteral("/usr/local/lib-x86_64")},
        {35, 0, QStringLiteral("done")},  // the full stop stays out
        {37, 0, QStringLiteral("done.")}, // unless it was clicked
        {25, 0, QStringLiteral("&&")},    // path characters make a word too
        {24, 0, QString()},               // a run of blanks, which copies as nothing
        {10, 1, QStringLiteral("https://example.com/a?b=c&d=e#top")},
        {7, 2, QStringLiteral("quoted")}, // quotes and brackets end a word
        {14, 2, QStringLiteral("paren")},
    };
    for (const Case& c : cases) {
        hosted.clicks(2, c.column, c.row);
        EXPECT_EQ(view.selectedText(), c.word) << c.column << "," << c.row;
        hosted.click(0, 8); // ends the series
    }
    // A word the terminal wrapped is one word.
    hosted.clicks(2, 2, 4);
    EXPECT_EQ(view.selectedText(), QString(columns, u'w'));
    hosted.click(0, 8);

    // Triple click: the whole line of the program, over both rows.
    hosted.clicks(3, 1, 4);
    EXPECT_EQ(view.selectedText(), QString::fromLatin1(longLine));
    hosted.click(0, 8);
    hosted.clicks(3, 3, 0);
    EXPECT_EQ(view.selectedText(), QStringLiteral("cd /usr/local/lib-x86_64 && echo done."));

    // Dragging after a double click extends by whole words.
    hosted.click(0, 8);
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, hosted.at(1, 0));
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, hosted.at(1, 0));
    QTest::mouseMove(&view, hosted.at(28, 0));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, hosted.at(28, 0));
    EXPECT_EQ(view.selectedText(), QStringLiteral("cd /usr/local/lib-x86_64 && echo"));
    // A click's link opens once the double-click interval has passed without another.
    EXPECT_FALSE(waitUntil([&] { return !opened.empty(); },
                           QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100));
    TerminalView::setLinkOpener({});
}

// As in xterm, the program changing a selected cell ends the selection, so that it never
// stands over (and Ctrl+Shift+C never copies) text the user didn't select; the primary
// selection keeps what was selected. Output elsewhere, and text that moves on into the
// scroll-back, leave it.
TEST(TerminalViewSelection, AChangeToASelectedCellEndsTheSelection) {
    struct Case {
        QByteArray output;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"\r\nmore output\r\n", true},
        {"\x1b[2;20H!", true},       // after the selection on its row
        {"\x1b[2;1Hselected", true}, // the same again, as it was
        {ticks(1, 60), true},
        {"\x1b[2;1HOVERWRITTEN", false},
        {"\x1b[2;14H!", false},          // its last cell
        {"\x1b[H\x1b[2J\x1b[3J", false}, // clear
        {"\x1b[2;1H\x1b[2K", false},
        {"\x1b[2;1H\x1b[1mselected\x1b[m", false}, // the same text in bold
        {"\x1b[2;1H\x1b[3@", false},
        {"\x1b[2;3r\x1b[3;1H\n\x1b[r", false}, // a region scrolled under it
        {"\x1b[?1049h", false},
    };
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (const Case& c : cases) {
        HostedTerminal hosted;
        TerminalView& view = *hosted.view;
        hosted.feed("first line\r\nselected words here\r\nthird line\r\n");
        QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, hosted.at(0, 1));
        QTest::mouseMove(&view, hosted.at(13, 1));
        QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, hosted.at(13, 1));
        ASSERT_EQ(view.selectedText(), QStringLiteral("selected words"));
        clipboard->setText(QStringLiteral("copied before"));

        hosted.feed(c.output);
        SCOPED_TRACE(c.output.left(40).toStdString());
        EXPECT_EQ(view.hasSelection(), c.kept);
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(clipboard->text(),
                  c.kept ? QStringLiteral("selected words") : QStringLiteral("copied before"));
        if (clipboard->supportsSelection()) {
            EXPECT_EQ(clipboard->text(QClipboard::Selection), QStringLiteral("selected words"));
        }
    }
}

TEST(TerminalViewSelection, ShiftClickExtendsTheSelection) {
    HostedTerminal hosted;
    TerminalView& view = *hosted.view;
    hosted.feed("alpha beta gamma\r\ndelta epsilon\r\n");
    hosted.clicks(2, 7, 0);
    ASSERT_EQ(view.selectedText(), QStringLiteral("beta"));
    hosted.click(4, 1, Qt::ShiftModifier);
    EXPECT_EQ(view.selectedText(), QStringLiteral("beta gamma\ndelta"));
    // Before the selection, the start moves out to the click.
    hosted.click(2, 0, Qt::ShiftModifier);
    EXPECT_EQ(view.selectedText(), QStringLiteral("pha beta gamma\ndelta"));
}

} // namespace
