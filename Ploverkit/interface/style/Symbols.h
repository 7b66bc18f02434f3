#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

namespace ploverkit {

// The system symbols the window uses, drawn in code by the same names:
// "exclamationmark.triangle.fill", "xmark", "clock.arrow.circlepath", "keyboard",
// "doc.on.doc", "eraser", "stop.fill", "terminal", "sidebar.left", "play.fill", "plus",
// "chevron.down", "chevron.up", "folder.fill", "eye", "eye.slash", "text.page".
// An unknown name draws nothing. `weight` scales the stroke (1 regular, 1.3 medium,
// 1.6 bold).
void paintSymbol(QPainter& painter, const QString& name, const QRectF& box, const QColor& color,
                 double weight = 1.0);

// One symbol as a fixed-size widget: `pixels` square, or centred in a larger `frame`.
class SymbolView final : public QWidget {
public:
    SymbolView(QString name, double pixels, QColor color, QWidget* parent = nullptr,
               double weight = 1.0);
    SymbolView(QString name, double pixels, QSize frame, QColor color, double weight = 1.0,
               QWidget* parent = nullptr);
    void setColor(const QColor& color);
    const QString& symbolName() const { return name_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    double pixels_;
    QColor color_;
    double weight_;
};

} // namespace ploverkit
