#pragma once

#include <QWidget>
#include <functional>

class QLabel;

namespace ploverkit {

class SidebarIconButton;

// The sidebar's 38-point header: "SCRIPTS", the hide-all button (only while the pointer is
// over the header and some script is visible) and the number of visible scripts.
class ScriptSidebarHeader final : public QWidget {
public:
    static constexpr int kHeight = 38;

    ScriptSidebarHeader(std::function<void()> hideAll, QWidget* parent = nullptr);

    void setState(qsizetype scriptCount, bool hasVisibleScripts);
    bool isHovered() const { return isHovered_; }
    // Forgets the pointer, as a fresh header does.
    void resetHover();

    QLabel& titleLabel() const { return *title_; }
    QLabel& countLabel() const { return *count_; }
    SidebarIconButton& hideAllButton() const { return *hideAll_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void refreshHideAll();

    bool isHovered_ = false;
    bool hasVisibleScripts_ = false;
    QLabel* title_;
    SidebarIconButton* hideAll_;
    QLabel* count_;
};

} // namespace ploverkit
