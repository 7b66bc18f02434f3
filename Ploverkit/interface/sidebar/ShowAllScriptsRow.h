#pragma once

#include <QAbstractButton>
#include <functional>

namespace ploverkit {

class Fade;

// The drawer's first row while several scripts are hidden: "Show All", one button for
// assistive tools, which shows every script.
class ShowAllScriptsRow final : public QAbstractButton {
public:
    static constexpr int kHeight = 37;

    ShowAllScriptsRow(std::function<void()> action, QWidget* parent = nullptr);
    bool isHovered() const;

    QSize sizeHint() const override { return {0, kHeight}; }
    QSize minimumSizeHint() const override { return {0, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::function<void()> action_;
    Fade* hover_;
};

} // namespace ploverkit
