#pragma once

#include <QAbstractButton>

namespace ploverkit {

// A borderless 26 × 26 symbol button of the project header: a soft rounded fill under the
// pointer, a brighter fill while "on" (the terminal while shown), and an optional green dot
// in its top-right corner.
class Fade;

class HeaderIconButton final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kSide = 26;
    static constexpr int kDotDiameter = 6;

    HeaderIconButton(QString symbol, double symbolPixels, double weight, QWidget* parent = nullptr);

    bool isHovered() const;
    void setOn(bool on);
    bool isOn() const { return isOn_; }
    void setDotVisible(bool visible);
    bool isDotVisible() const { return isDotVisible_; }
    // The fill's opacity now: 0.14 while on, 0.1 while hovered, else 0.
    double fillOpacity() const;
    QRectF dotRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString symbol_;
    double symbolPixels_;
    double weight_;
    Fade* hover_; // owned by the button
    bool isOn_ = false;
    bool isDotVisible_ = false;
};

} // namespace ploverkit
