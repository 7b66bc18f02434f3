#pragma once

#include <QObject>
#include <QVariantAnimation>

class QPainter;
class QWidget;

namespace ploverkit {

// The thin bar at the right edge of a terminal view that shows where the view is in the
// scroll-back: it shows while the view is scrolled back and fades out once the view is
// back at the bottom. It lies in the view's right margin, clear of the text.
class TerminalScrollBar final : public QObject {
public:
    static constexpr int kWidth = 4;
    static constexpr int kRightInset = 4; // from the view's right edge
    static constexpr int kMinimumThumb = 16;
    static constexpr int kFadeMilliseconds = 400;
    static constexpr double kOpacity = 0.45; // white over the background

    // Repaints `view` as the bar fades; `view` outlives the bar.
    explicit TerminalScrollBar(QWidget& view);

    // The view shows lines from `firstShown` on, `rows` of them, of `total` lines
    // (scroll-back and screen); `atBottom` when it follows the output.
    void setPosition(int firstShown, int rows, int total, bool atBottom);
    double opacity() const { return opacity_; }
    // The thumb in the view's coordinates (empty while hidden).
    QRect thumb() const;
    void paint(QPainter& painter) const;

private:
    QWidget& view_;
    QVariantAnimation fade_;
    double opacity_ = 0;
    int firstShown_ = 0;
    int rows_ = 0;
    int total_ = 0;
    bool atBottom_ = true;
};

} // namespace ploverkit
