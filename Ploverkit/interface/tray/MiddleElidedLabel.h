#pragma once

#include <QLabel>

namespace ploverkit {

// A one-line plain-text label that shortens its text in the middle to the width it gets,
// instead of widening its window: names from outside can be any length.
class MiddleElidedLabel final : public QLabel {
    Q_OBJECT

public:
    explicit MiddleElidedLabel(QWidget* parent = nullptr);

    // The text as drawn at the current width.
    QString shownText() const;
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace ploverkit
