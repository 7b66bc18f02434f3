// The one symbol painter and the one icon button behind the window's small symbol buttons:
// every symbol the views name is drawn, and each button lights up under the pointer only
// while it takes clicks.
#include "Ploverkit/interface/sidebar/RowControl.h"
#include "Ploverkit/interface/sidebar/SidebarIconButton.h"
#include "Ploverkit/interface/style/IconButton.h"
#include "Ploverkit/interface/style/Symbols.h"
#include "Ploverkit/interface/window/HeaderIconButton.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

using namespace ploverkit;

namespace {

QImage drawn(const QString& symbol) {
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintSymbol(painter, symbol, QRectF(4, 4, 24, 24), Qt::white, 1.3);
    return image;
}

int inkedPixels(const QString& symbol) {
    const QImage image = drawn(symbol);
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return inked;
}

void enter(QWidget& widget) {
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), widget.mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(&widget, &event);
}

void leave(QWidget& widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&widget, &event);
}

} // namespace

TEST(SymbolPainter, EveryNamedSymbolIsDrawnAndAnUnknownNameDrawsNothing) {
    for (const char* name :
         {"exclamationmark.triangle.fill", "xmark", "clock.arrow.circlepath", "keyboard",
          "doc.on.doc", "eraser", "stop.fill", "play.fill", "terminal", "sidebar.left", "plus",
          "chevron.down", "chevron.up", "folder.fill", "eye", "eye.slash", "text.page"})
        EXPECT_GT(inkedPixels(QString::fromLatin1(name)), 20) << name;
    EXPECT_EQ(inkedPixels(QStringLiteral("no.such.symbol")), 0);
    // The two chevrons point their own ways, not one drawing under two names.
    EXPECT_NE(drawn(QStringLiteral("chevron.up")), drawn(QStringLiteral("chevron.down")));
}

TEST(IconButton, LightsUpUnderThePointerOnlyWhileItTakesClicks) {
    HeaderIconButton header(QStringLiteral("plus"), 12, 1.3);
    RowControl row([] {});
    row.setLook(QStringLiteral("play.fill"), Qt::gray);
    for (IconButton* button : {static_cast<IconButton*>(&header), static_cast<IconButton*>(&row)}) {
        SCOPED_TRACE(button->symbol().toStdString());
        enter(*button);
        EXPECT_TRUE(button->isHovered());
        // Disabled under the pointer: the light goes out and stays out.
        button->setEnabled(false);
        EXPECT_FALSE(button->isHovered());
        leave(*button);
        enter(*button);
        EXPECT_FALSE(button->isHovered());
        button->setEnabled(true);
        enter(*button);
        EXPECT_TRUE(button->isHovered());
        leave(*button);
        EXPECT_FALSE(button->isHovered());
    }

    // The sidebar's button, while not shown, neither lights up nor takes the click.
    int hides = 0;
    SidebarIconButton hide(QStringLiteral("eye.slash"), QStringLiteral("Hide Script"),
                           [&] { ++hides; });
    hide.setShown(false);
    enter(hide);
    EXPECT_FALSE(hide.isHovered());
    EXPECT_TRUE(hide.testAttribute(Qt::WA_TransparentForMouseEvents));
    hide.click();
    EXPECT_EQ(hides, 0);
    hide.setShown(true);
    hide.click();
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(hide.toolTip(), QStringLiteral("Hide Script"));
    EXPECT_EQ(hide.accessibleName(), QStringLiteral("Hide Script"));
}

TEST(IconButton, ARowControlIsDrawnFaintWhileDisabled) {
    RowControl row([] {});
    row.setLook(QStringLiteral("stop.fill"), Qt::red);
    // The middle of the symbol, drawn over nothing: the colour at full strength while
    // enabled, at about 0.38 of it (the tinted frame shows a little through) while disabled.
    const auto middleAlpha = [&row] {
        QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        row.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return qAlpha(image.pixel(row.width() / 2, row.height() / 2));
    };
    EXPECT_EQ(middleAlpha(), 255);
    row.setEnabled(false);
    EXPECT_NEAR(middleAlpha(), 255 * 0.41, 6);
    EXPECT_EQ(row.accessibleName(), QStringLiteral("Stop"));
}
