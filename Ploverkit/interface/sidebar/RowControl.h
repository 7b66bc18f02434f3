#pragma once

#include <QAbstractButton>
#include <QColor>
#include <functional>

namespace ploverkit {

class Fade;

// A script row's run/stop button: a symbol on a tinted, outlined rounded rectangle, 28 × 24,
// that glows and grows a little under the pointer. Disabled, it is drawn at 0.38 opacity
// and takes no clicks.
class RowControl final : public QAbstractButton {
public:
    static constexpr double kDisabledOpacity = 0.38;

    RowControl(std::function<void()> action, QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    const QColor& color() const { return color_; }
    void setLook(const QString& symbol, const QColor& color);
    bool isHovered() const;

    QSize sizeHint() const override { return {28, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString symbol_;
    QColor color_;
    std::function<void()> action_;
    Fade* hover_;
};

} // namespace ploverkit
