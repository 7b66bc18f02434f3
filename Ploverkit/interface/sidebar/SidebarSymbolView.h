/*
 * A fixed-size widget that paints one symbol at a set pixel size and colour, which callers can
 * change later.
 */
#pragma once

#include <QColor>
#include <QSize>
#include <QString>
#include <QWidget>

namespace ploverkit {

// One system symbol drawn `symbolPixels` high, centred in a fixed frame.
class SidebarSymbolView final : public QWidget {
public:
    // frame fixes the widget's size, and weight is passed to paintSymbol unchanged on every paint.
    SidebarSymbolView(QString symbol, double symbolPixels, QSize frame, QColor color,
                      double weight = 1.0, QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);
    const QColor& color() const { return color_; }
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    double symbolPixels_;
    QColor color_;
    double weight_;
};

} // namespace ploverkit
