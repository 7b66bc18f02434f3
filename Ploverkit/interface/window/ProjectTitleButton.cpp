/*
 * Draws the project title as one button: a blue folder tile, the name, and a down chevron, left to
 * right with kRingPadding on both outer sides. naturalWidth is the width that fits the whole name;
 * ProjectHeader sets the real width, and shownTitle shortens the name in the middle when that
 * width is smaller. setTitle keeps the accessible name in step and asks for a new layout and
 * paint.
 */
#include "Ploverkit/interface/window/ProjectTitleButton.h"

#include "Ploverkit/interface/style/ElidedLabel.h"
#include "Ploverkit/interface/style/FocusRing.h"
#include "Ploverkit/interface/style/InterfaceFonts.h"
#include "Ploverkit/interface/style/Palette.h"
#include "Ploverkit/interface/style/Symbols.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace ploverkit {

ProjectTitleButton::ProjectTitleButton(QWidget* parent)
    : QAbstractButton(parent) {
    setObjectName(QStringLiteral("projectTitle"));
    // Reached with Tab; Space and Return open the project menu.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
}

QFont ProjectTitleButton::titleFont() const {
    return InterfaceFonts::text(12, QFont::DemiBold);
}

void ProjectTitleButton::setTitle(const QString& title) {
    // An unchanged title returns early, skipping the geometry update and the repaint.
    if (title == title_)
        return;
    title_ = title;
    setAccessibleName(title);
    updateGeometry();
    update();
}

int ProjectTitleButton::naturalWidth() const {
    // Rounded up, so the whole name fits without being shortened.
    const int text = int(std::ceil(QFontMetricsF(titleFont()).horizontalAdvance(title_))) + 1;
    return kRingPadding + kTileSide + kSpacing + text + kSpacing + kChevronSide + kRingPadding;
}

QSize ProjectTitleButton::sizeHint() const {
    return {naturalWidth(), 24};
}

QString ProjectTitleButton::shownTitle() const {
    // The same fixed parts naturalWidth adds around the text, so available is the room left for
    // the name at the current width.
    const int available =
        std::max(0, width() - (2 * kRingPadding + kTileSide + 2 * kSpacing + kChevronSide));
    if (width() >= naturalWidth())
        return title_;
    // The middle of the name is replaced so both its start and its end stay readable.
    return elidedLine(title_, QFontMetrics(titleFont()), available, Qt::ElideMiddle);
}

void ProjectTitleButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double middle = height() / 2.0;

    const QRectF tile(kRingPadding, middle - kTileSide / 2.0, kTileSide, kTileSide);
    QLinearGradient fill(tile.topLeft(), tile.bottomRight());
    fill.setColorAt(0, QColor::fromRgbF(0.24f, 0.54f, 1.0f));
    fill.setColorAt(1, Palette::accentBlue());
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 4, 4);
    painter.fillPath(tilePath, fill);
    paintSymbol(painter, QStringLiteral("folder.fill"), tile.adjusted(3.5, 3.5, -3.5, -3.5),
                Qt::white, 1.5);

    const QString shown = shownTitle();
    const QFontMetricsF metrics(titleFont());
    const double textLeft = kRingPadding + kTileSide + kSpacing;
    // Measured on the shown text, so the chevron follows a shortened name instead of sitting at
    // the right edge.
    const double textWidth = metrics.horizontalAdvance(shown);
    painter.setFont(titleFont());
    painter.setPen(Palette::textPrimary());
    // One pixel of slack, so a fractional advance is not clipped.
    painter.drawText(QRectF(textLeft, 0, textWidth + 1, height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);

    const QRectF chevron(textLeft + textWidth + kSpacing, middle - kChevronSide / 2.0, kChevronSide,
                         kChevronSide);
    paintSymbol(painter, QStringLiteral("chevron.down"), chevron, Palette::textTertiary(), 1.47);
    // Drawn only when FocusRing reports it should be shown, with a radius of 6.
    if (FocusRing::isShownOn(*this))
        FocusRing::paint(painter, QRectF(rect()), 6);
}

} // namespace ploverkit
