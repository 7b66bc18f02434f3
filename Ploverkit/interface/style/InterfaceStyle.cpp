/*
 * A proxy over Fusion that restyles Qt's menus, tooltips, push buttons, dialog-button icons and
 * alert icons. `polish` gives each menu its own palette and font. `drawPrimitive` paints the menu
 * and tooltip panels, and `drawControl` paints untitled separators, button bevels and the labels
 * of enabled default buttons. Anything these overrides do not match goes on to Fusion unchanged.
 * The menu border and divider colours are both derived from `menuSurface`, mixed toward white.
 */
#include "Ploverkit/interface/style/InterfaceStyle.h"

#include "Ploverkit/interface/style/ApplicationIcon.h"
#include "Ploverkit/interface/style/InterfaceFonts.h"
#include "Ploverkit/interface/style/Palette.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>

namespace ploverkit {

namespace {

// Horizontal margin kept on each side of a menu divider. For example, an item 200 pixels wide gets
// a rule 184 pixels long, starting 8 pixels in.
constexpr int kDividerInset = 8;

// The colours a menu draws with: its own surface, whatever widget it pops up from (a tab's
// or a header's palette must never reach it).
QPalette menuPalette(QPalette palette) {
    // Active and Inactive get the same colours, so a menu looks the same whether or not its window
    // has focus. The palette arrives by value, so the widget's own palette is not altered here.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, InterfaceStyle::menuSurface());
        palette.setColor(group, QPalette::Base, InterfaceStyle::menuSurface());
        palette.setColor(group, QPalette::Button, InterfaceStyle::menuSurface());
        palette.setColor(group, QPalette::WindowText, Palette::textPrimary());
        palette.setColor(group, QPalette::Text, Palette::textPrimary());
        palette.setColor(group, QPalette::ButtonText, Palette::textPrimary());
        palette.setColor(group, QPalette::Highlight, Palette::accentBlue());
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    // Disabled entries keep the menu surface under them; only their text drops to the tertiary
    // colour.
    palette.setColor(QPalette::Disabled, QPalette::Window, InterfaceStyle::menuSurface());
    palette.setColor(QPalette::Disabled, QPalette::Base, InterfaceStyle::menuSurface());
    palette.setColor(QPalette::Disabled, QPalette::Button, InterfaceStyle::menuSurface());
    palette.setColor(QPalette::Disabled, QPalette::WindowText, Palette::textTertiary());
    palette.setColor(QPalette::Disabled, QPalette::Text, Palette::textTertiary());
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, Palette::textTertiary());
    palette.setColor(QPalette::Disabled, QPalette::Light, Qt::transparent);
    return palette;
}

// A push button: the default one filled with the accent, the others a faint bordered fill;
// both a little brighter under the pointer and while pressed.
void paintButtonBevel(const QStyleOptionButton& button, QPainter& painter) {
    const bool isDefault = button.features & QStyleOptionButton::DefaultButton;
    const bool enabled = button.state & QStyle::State_Enabled;
    const bool hovered = enabled && (button.state & QStyle::State_MouseOver);
    const bool pressed = enabled && (button.state & QStyle::State_Sunken);
    // The rectangle is inset by 1.5 pixels because strokes are centred on the path. This keeps the
    // 1-pixel border and the 1.5-pixel focus ring inside the button's rectangle.
    const QRectF box = QRectF(button.rect).adjusted(1.5, 1.5, -1.5, -1.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 6, 6);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A disabled default button falls to the faint fill below, like any other button. Pressed is
    // checked before hovered, so a pressed button under the pointer is darkened rather than
    // lightened.
    if (isDefault && enabled) {
        QColor fill = Palette::accentBlue();
        if (pressed)
            fill = fill.darker(115);
        else if (hovered)
            fill = fill.lighter(112);
        painter.fillPath(shape, fill);
    } else {
        // The fill's opacity is 0.09 at rest, 0.13 when hovered and 0.16 when pressed. `hovered`
        // and `pressed` are false whenever the button is disabled, so a disabled button always
        // stays at 0.09.
        painter.fillPath(shape, withOpacity(Qt::white, pressed ? 0.16 : hovered ? 0.13 : 0.09));
        painter.setPen(QPen(withOpacity(Qt::white, 0.14), 1));
        painter.drawPath(shape);
    }
    // The focus ring is drawn only on buttons that are not the default one; the default button is
    // marked by its accent fill instead.
    if (button.state & QStyle::State_HasFocus && !isDefault) {
        painter.setPen(QPen(withOpacity(Palette::accentBlue(), 0.9), 1.5));
        painter.drawPath(shape);
    }
    painter.restore();
}

} // namespace

// Fusion is created by name and passed to `QProxyStyle` as its base style. `QProxyStyle` takes
// ownership of it, and every override here falls back to it.
InterfaceStyle::InterfaceStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

QColor InterfaceStyle::menuSurface() {
    return QColor::fromRgbF(0.11f, 0.11f, 0.125f);
}

QColor InterfaceStyle::menuBorder() {
    // The border sits 22% of the way from the surface to white, and the divider 17%, so dividers
    // are slightly fainter than the border.
    return mixColors(menuSurface(), Qt::white, 0.22);
}

QColor InterfaceStyle::menuDivider() {
    return mixColors(menuSurface(), Qt::white, 0.17);
}

void InterfaceStyle::polish(QWidget* widget) {
    // Fusion polishes the widget first, so the menu palette and font below are applied after it.
    QProxyStyle::polish(widget);
    if (auto* menu = qobject_cast<QMenu*>(widget)) {
        // Starts from the menu's current palette and overrides only the roles `menuPalette` sets;
        // every other role keeps the menu's value.
        menu->setPalette(menuPalette(menu->palette()));
        // The size is a whole 13 pixels, so `setPixels` sets it as a pixel size rather than
        // converting it to points.
        menu->setFont(InterfaceFonts::text(13));
    }
}

int InterfaceStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                              QStyleHintReturn* returnData) const {
    switch (hint) {
    // Words, not the desktop's tick and cross icons, on dialog buttons.
    case SH_DialogButtonBox_ButtonsHaveIcons:
        return 0;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

int InterfaceStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                const QWidget* widget) const {
    // Room around a tooltip's text.
    if (metric == PM_ToolTipLabelFrameWidth)
        return 4;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void InterfaceStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                   QPainter* painter, const QWidget* widget) const {
    switch (element) {
    // The surface and its border together: Fusion gives menus no frame width of their own.
    case PE_PanelMenu:
        // The panel falls through to the frame case, so a panel gets both fill and border, while a
        // frame alone gets only the border.
        painter->fillRect(option->rect, menuSurface());
        [[fallthrough]];
    case PE_FrameMenu:
        painter->save();
        painter->setPen(menuBorder());
        painter->setBrush(Qt::NoBrush);
        // The rectangle is shrunk by one at the right and bottom. `drawRect` with a 1-pixel pen
        // covers one pixel beyond the width and height, and without this the right and bottom
        // edges would fall outside the menu.
        painter->drawRect(QRect(option->rect).adjusted(0, 0, -1, -1));
        painter->restore();
        return;
    // A tooltip: its dark fill with a faint edge, not a frame in the text's colour.
    case PE_PanelTipLabel:
        painter->save();
        painter->fillRect(option->rect, option->palette.toolTipBase());
        // The edge is the tooltip base mixed 12% toward white, so it follows whatever tooltip
        // colour the palette holds.
        painter->setPen(mixColors(option->palette.toolTipBase().color(), Qt::white, 0.12));
        painter->drawRect(QRect(option->rect).adjusted(0, 0, -1, -1));
        painter->restore();
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void InterfaceStyle::drawControl(ControlElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
    if (element == CE_MenuItem) {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        // Only separators without text are drawn here; a titled separator goes on to Fusion.
        if (item && item->menuItemType == QStyleOptionMenuItem::Separator && item->text.isEmpty()) {
            // `QRect::center` uses `(top + bottom) / 2`. For example, a separator at top 40 with
            // height 9 has bottom 48, so its 1-pixel rule is drawn on row 44.
            const int y = item->rect.center().y();
            painter->fillRect(QRect(item->rect.left() + kDividerInset, y,
                                    item->rect.width() - 2 * kDividerInset, 1),
                              menuDivider());
            return;
        }
    }
    if (element == CE_PushButtonBevel) {
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
            button && !(button->features & QStyleOptionButton::Flat)) {
            paintButtonBevel(*button, *painter);
            return;
        }
    }
    if (element == CE_PushButtonLabel) {
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
            button && (button->features & QStyleOptionButton::DefaultButton) &&
            (button->state & State_Enabled)) {
            // The option is copied before its palette is changed, so the caller's option keeps its
            // own text colour. Only the label of an enabled default button, which sits on the
            // accent fill, is drawn in white.
            QStyleOptionButton white(*button);
            white.palette.setColor(QPalette::ButtonText, Qt::white);
            QProxyStyle::drawControl(element, &white, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

QIcon InterfaceStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                   const QWidget* widget) const {
    switch (icon) {
    // Alerts carry the application's own symbol, as on the desktop the app came from.
    case SP_MessageBoxWarning:
    case SP_MessageBoxInformation:
    case SP_MessageBoxQuestion:
    case SP_MessageBoxCritical:
        return applicationIcon();
    default:
        return QProxyStyle::standardIcon(icon, option, widget);
    }
}

} // namespace ploverkit
