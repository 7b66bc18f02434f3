#pragma once

#include <QAbstractButton>
#include <functional>

namespace ploverkit {

class Fade;

// The sidebar's small hover icon button (Hide Script, Hide All Scripts, Show Script): a
// symbol in a 22 × 22 square that lights up under the pointer. While not shown it keeps
// its place but is transparent and lets clicks through. After its action it takes the
// keyboard focus off whatever control holds it, on the next turn of the event loop.
class SidebarIconButton final : public QAbstractButton {
public:
    static constexpr int kSide = 22;

    SidebarIconButton(QString symbol, const QString& help, std::function<void()> action,
                      QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    bool isShown() const { return isShown_; }
    void setShown(bool shown);
    bool isHovered() const;

    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void performAction();

    QString symbol_;
    std::function<void()> action_;
    bool isShown_ = true;
    Fade* hover_;
    Fade* shown_;
};

} // namespace ploverkit
