#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QEasingCurve>
#include <QRectF>
#include <QSize>
#include <functional>

namespace ploverkit {

class Fade;

// How an icon button looks and answers the pointer.
struct IconButtonLook {
    enum class Face {
        // A soft white rounded fill under the pointer; the symbol brightens from the secondary
        // to the primary text colour.
        plain,
        // The symbol in its own colour on a tinted, outlined rounded frame that glows and
        // grows 4 % under the pointer.
        tinted,
    };

    QSize size;
    // Where the symbol is drawn, in the button's own coordinates.
    QRectF glyph;
    // The symbol's stroke weight (1 regular, 1.3 medium, 1.6 bold).
    double weight = 1.0;
    Face face = Face::plain;
    double cornerRadius = 7;
    // Plain: the white fill's opacity under the pointer.
    double hoverFill = 0.1;
    // Tinted: how far the outline stands inside the frame (0.5 lays it on whole pixels).
    double outlineInset = 0.5;
    int fadeMs = 150;
    QEasingCurve::Type easing = QEasingCurve::InOutQuad;
    // The tooltip and the name read out; empty leaves both unset.
    QString help;
    // Drawn at this opacity while disabled.
    double disabledOpacity = 1.0;
};

// A borderless symbol button: the one drawing and hover behaviour behind the window's small
// icon buttons, each a look of its own. Under the pointer it eases to its hover look while
// it takes clicks. It takes no keyboard focus unless a kind of button gives it Tab focus;
// then it draws the focus ring in its own rounded shape.
class IconButton : public QAbstractButton {
    Q_OBJECT

public:
    IconButton(QString symbol, IconButtonLook look, std::function<void()> action = {},
               QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);
    // The tinted face's colour, which is also the symbol's.
    const QColor& color() const { return color_; }
    void setColor(const QColor& color);

    bool isHovered() const;
    // Lights up or not by where the pointer is, when no enter or leave event told it.
    void setPointerOver(bool over);
    // Plain face: "on" keeps the brighter fill and the primary colour whatever the pointer.
    void setOn(bool on);
    bool isOn() const { return isOn_; }
    // The plain fill's opacity now: 0.14 while on, the hover fill under the pointer, else 0.
    double fillOpacity() const;

    QSize sizeHint() const override { return look_.size; }

protected:
    // Whether the pointer may light it up now.
    virtual bool takesHover() const { return isEnabled(); }
    // The opacity it is drawn at now.
    virtual double drawnOpacity() const;

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void paintPlain(QPainter& painter) const;
    void paintTinted(QPainter& painter) const;

    QString symbol_;
    QColor color_;
    IconButtonLook look_;
    std::function<void()> action_;
    Fade* hover_; // a child of the button
    bool isOn_ = false;
};

} // namespace ploverkit
