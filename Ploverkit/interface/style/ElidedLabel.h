#pragma once

#include <QLabel>

class QFontMetrics;

namespace ploverkit {

// `text` as one line that fits `width` under `metrics`: line breaks become spaces, and text
// that is too wide is shortened with "…" (at the end by default), never cut through a glyph.
QString elidedLine(const QString& text, const QFontMetrics& metrics, int width,
                   Qt::TextElideMode mode = Qt::ElideRight);

// A one-line plain-text label that shortens its text with "…" to the width it gets, instead
// of cutting it or widening its window: names from outside can be any length. It asks for
// its whole text's width and gives way down to the ellipsis alone, unless told to ask for
// no width at all.
class ElidedLabel final : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr, Qt::TextElideMode mode = Qt::ElideRight);

    // Asks for its height only, so however long its text it never widens what holds it.
    void askForNoWidth();
    void setTextColor(const QColor& color);

    // The text as drawn at the current width.
    QString shownText() const;
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode mode_;
    bool asksForNoWidth_ = false;
};

// A row's name: one line in `font` and `color` that asks for no width and lets the pointer
// through to its row.
ElidedLabel* makeRowNameLabel(const QFont& font, const QColor& color, QWidget* parent = nullptr);

} // namespace ploverkit
