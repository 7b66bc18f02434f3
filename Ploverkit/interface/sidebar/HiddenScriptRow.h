#pragma once

#include "Ploverkit/projects/ProjectScript.h"

#include <QWidget>
#include <functional>

namespace ploverkit {

class ElidedLabel;
class Fade;
class SidebarIconButton;

// One hidden script in the drawer: its name and, under the pointer, a Show Script button.
// A click anywhere on the row shows the script again, and so do Space and Return once Tab
// has brought the focus to it.
class HiddenScriptRow final : public QWidget {
public:
    static constexpr int kHeight = 37;

    HiddenScriptRow(std::function<void()> unhide, QWidget* parent = nullptr);

    void setScript(const ProjectScript& script);
    const ProjectScript& script() const { return script_; }
    bool isHovered() const;
    SidebarIconButton& showButton() const { return *showButton_; }
    ElidedLabel& nameLabel() const { return *name_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> unhide_;
    ProjectScript script_;
    bool isPressed_ = false;
    Fade* hover_;
    ElidedLabel* name_;
    SidebarIconButton* showButton_;
};

} // namespace ploverkit
