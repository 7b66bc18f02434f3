#pragma once

#include <QColor>
#include <QProxyStyle>

namespace ploverkit {

// The look of Qt's own pieces around the views, in one place: every menu on the same dark
// surface with a border and visible dividers, tooltips without a bright frame, and dialog
// buttons and alert symbols of our own instead of the stock icons. Wraps Fusion, which
// follows the palette everywhere else.
class InterfaceStyle final : public QProxyStyle {
public:
    InterfaceStyle();

    // The menu surface, its border and its dividers.
    static QColor menuSurface();
    static QColor menuBorder();
    static QColor menuDivider();

    void polish(QWidget* widget) override;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                       const QWidget* widget) const override;
};

} // namespace ploverkit
