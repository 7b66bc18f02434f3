#pragma once

#include "Ploverkit/interface/style/Fade.h"
#include "Ploverkit/projects/RunStatus.h"

#include <QAbstractButton>
#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>
#include <functional>

namespace ploverkit {

// The bar both output headers share: a row 38 high, 12 in from the sides with 9 between
// items, over the window background at 0.54 with a hairline along its bottom.
class OutputHeaderBar : public QWidget {
public:
    static constexpr int kHeight = 38;

    explicit OutputHeaderBar(QWidget* parent = nullptr);
    QHBoxLayout& row() const { return *row_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* row_; // owned by the bar
};

// A filled circle 7 across; a transparent colour draws nothing.
class StatusDot final : public QWidget {
public:
    static constexpr int kSide = 7;

    explicit StatusDot(QWidget* parent = nullptr);
    void setColor(const QColor& color);
    const QColor& color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_ = Qt::transparent;
};

// "Needs Input" beside the keyboard symbol, amber, never squeezed.
class NeedsInputBadge final : public QWidget {
public:
    explicit NeedsInputBadge(QWidget* parent = nullptr);
};

// A small bordered text button ("New Session", "Clear") that brightens under the pointer.
class HeaderTextButton final : public QAbstractButton {
public:
    HeaderTextButton(const QString& title, std::function<void()> action, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Fade* fade_; // a child of the button
};

// A header's title: 12-point semibold monospaced, primary text, one line.
QLabel* makeHeaderTitle(QWidget* parent);
// Caption text in `color`.
QLabel* makeCaption(const QColor& color, QWidget* parent);

} // namespace ploverkit
