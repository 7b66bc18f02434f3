#pragma once

#include <QAbstractButton>
#include <QColor>

namespace ploverkit {

// A row's stop or clear control in the tray monitor: a symbol in a 28 × 24 tinted rounded
// square that brightens and grows slightly under the pointer.
class Fade;

class MenuBarRowControl final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr QSize kSize{28, 24};

    MenuBarRowControl(QString symbol, QColor color, const QString& help, QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    const QColor& color() const { return color_; }
    bool isHovered() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString symbol_;
    QColor color_;
    Fade* hover_; // owned by the control
};

} // namespace ploverkit
