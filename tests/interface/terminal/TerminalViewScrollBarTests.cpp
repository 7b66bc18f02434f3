// Where the view is: the thin scroll bar at the right edge shows while the view is
// scrolled back and fades once it returns to the bottom; text keeps clear of that edge.
#include "Ploverkit/runs/terminal/TerminalColors.h"
#include "interface/terminal/HostedTerminal.h"

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

QColor background() {
    return QColor(TerminalColors::kBackground.red, TerminalColors::kBackground.green,
                  TerminalColors::kBackground.blue);
}

QColor pixelAt(TerminalView& view, QPoint point) {
    const QImage image = view.grab().toImage();
    return image.pixelColor(point * image.devicePixelRatio());
}

TEST(TerminalViewScrollBar, ShowsThePositionWhileScrolledBackAndFadesAtTheBottom) {
    HostedTerminal hosted({600, 300});
    TerminalView& view = *hosted.view;
    QByteArray lines;
    for (int number = 1; number <= 300; ++number)
        lines += "\x1b[7m" + QByteArray(200, 'x') + "\x1b[0m line " + QByteArray::number(number) +
                 "\r\n";
    hosted.feed(lines);
    const int barX = view.width() - TerminalScrollBar::kRightInset - TerminalScrollBar::kWidth / 2;

    // At the bottom: no bar, the edge is background, and the text (inverse, so its cells
    // are painted) ends a margin before the edge.
    EXPECT_TRUE(view.scrollBar().thumb().isEmpty());
    EXPECT_EQ(pixelAt(view, {barX, view.height() / 2}), background());
    const double textRight = hosted.screen->columns() * view.cellSize().width();
    EXPECT_LE(textRight, view.width() - TerminalScreen::kRightMargin);
    EXPECT_EQ(pixelAt(view, {static_cast<int>(textRight) - 2, 5}),
              QColor(TerminalColors::kForeground.red, TerminalColors::kForeground.green,
                     TerminalColors::kForeground.blue));

    // Half way back: a light thumb in the middle third of the edge.
    view.scrollLines(hosted.screen->scrollbackCount() / 2);
    QApplication::processEvents();
    const QColor idle = pixelAt(view, {barX, 3});
    const QRect thumb = view.scrollBar().thumb();
    ASSERT_FALSE(thumb.isEmpty());
    EXPECT_GT(thumb.center().y(), view.height() / 3);
    EXPECT_LT(thumb.center().y(), view.height() * 2 / 3);
    const QColor shown = pixelAt(view, {barX, thumb.center().y()});
    EXPECT_GT(shown.red(), 90) << shown.name().toStdString();
    EXPECT_NEAR(shown.red(), shown.blue(), 4); // white over the background, not a colour
    EXPECT_EQ(idle, background());
    saveScreenshot(view, QStringLiteral("terminal-scrolled-back-scroll-bar"));

    // At the top, the thumb is at the top.
    view.scrollLines(100'000);
    EXPECT_GT(pixelAt(view, {barX, 6}).red(), 90);
    EXPECT_LE(view.scrollBar().thumb().top(), 3);

    // Back at the bottom, it fades away.
    view.scrollLines(-100'000);
    pixelAt(view, {0, 0});
    EXPECT_TRUE(waitUntil([&] { return view.scrollBar().opacity() == 0; }, 10'000));
    EXPECT_EQ(pixelAt(view, {barX, view.height() / 2}), background());
}

} // namespace
