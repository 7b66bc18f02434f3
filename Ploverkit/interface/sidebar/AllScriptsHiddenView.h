#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <functional>

namespace ploverkit {

class Fade;

// The small bordered "Show All" button of the all-hidden placeholder; it brightens under
// the pointer.
class SmallBorderedButton final : public QAbstractButton {
public:
    SmallBorderedButton(const QString& text, QWidget* parent = nullptr);
    bool isHovered() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Fade* hover_;
};

// Stands in place of the script list while every script is hidden: "All Scripts Hidden"
// with a button that shows them all.
class AllScriptsHiddenView final : public QWidget {
public:
    AllScriptsHiddenView(std::function<void()> showAll, QWidget* parent = nullptr);
    SmallBorderedButton& showAllButton() const { return *button_; }

private:
    SmallBorderedButton* button_;
};

} // namespace ploverkit
