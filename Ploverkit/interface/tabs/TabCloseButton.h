#pragma once

#include <QAbstractButton>

namespace ploverkit {

// The small close control at a tab's left: an "xmark" in a 16 × 16 square that lights up
// under the pointer. Hidden (and so taking no clicks) unless its tab is hovered.
class Fade;

class TabCloseButton final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kSide = 16;

    explicit TabCloseButton(QWidget* parent = nullptr);
    bool isHovered() const;
    // Lights up or not by where the pointer is, when no enter or leave event told it.
    void setPointerOver(bool over);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Fade* hover_; // owned by the button
};

} // namespace ploverkit
