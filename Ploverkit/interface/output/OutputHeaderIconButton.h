#pragma once

#include "Ploverkit/interface/style/Fade.h"

#include <QAbstractButton>
#include <functional>

namespace ploverkit {

// A header's icon button: the symbol at 11 points, medium weight, in a 26 × 26 rounded
// square that lights up (white at 0.1) under the pointer; the whole square is the hit area.
class OutputHeaderIconButton final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kSide = 26;

    OutputHeaderIconButton(QString symbol, const QString& help, std::function<void()> action,
                           QWidget* parent = nullptr);
    const QString& symbol() const { return symbol_; }
    bool isHovered() const { return fade_->isOn(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    QSize sizeHint() const override { return {kSide, kSide}; }

private:
    QString symbol_;
    Fade* fade_; // a child of the button
};

} // namespace ploverkit
