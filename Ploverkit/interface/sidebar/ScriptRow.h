#pragma once

#include "Ploverkit/projects/ProjectScript.h"

#include <QMetaObject>
#include <QWidget>
#include <functional>
#include <memory>

class QMenu;

namespace ploverkit {

class ElidedLabel;
class RowControl;
class ScriptDragHandle;
class ScriptRunSession;
class ScriptStatusIndicator;
class Fade;
class SidebarIconButton;

// What a script row asks of the sidebar; each bound to the row's script.
struct ScriptRowActions {
    std::function<void()> select;
    std::function<void()> toggle;
    std::function<void()> clear;
    std::function<void()> hide;
    // The dragged script name.
    std::function<void(const QString&)> reorder;
};

// One runnable script in the sidebar: run/stop control, status dot, name, and while the
// pointer is over it a drag grip and a hide button. A click selects the script, a right
// click opens its menu, and a script name dropped on it moves that script to its place.
// While the script has a run, the row observes it, so each change of the run's status or
// of its waiting for input redraws the row.
class ScriptRow final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 37;

    ScriptRow(ScriptRowActions actions, QWidget* parent = nullptr);
    ~ScriptRow() override;

    // The row's state from the sidebar; a new session is observed from now on.
    void setState(const ProjectScript& script, std::shared_ptr<ScriptRunSession> session,
                  bool isSelected, bool canRun);

    const ProjectScript& script() const { return script_; }
    const std::shared_ptr<ScriptRunSession>& session() const { return session_; }
    bool isSelected() const { return isSelected_; }
    bool canRun() const { return canRun_; }
    bool isHovered() const;
    bool isDropTargeted() const { return isDropTargeted_; }

    RowControl& control() const { return *control_; }
    ScriptStatusIndicator& statusIndicator() const { return *status_; }
    ElidedLabel& nameLabel() const { return *name_; }
    ScriptDragHandle& dragHandle() const { return *grip_; }
    SidebarIconButton& hideButton() const { return *hideButton_; }

    // Selects the script, then starts or stops it, as the menu's Run/Stop item does; nothing
    // while the run/stop control is disabled.
    void runOrStop();
    // The context menu for the row's current state; its items call the row's actions.
    std::unique_ptr<QMenu> contextMenu();
    // Shows that menu at `global`; from the keyboard with its first item highlighted.
    void openContextMenu(const QPoint& global, bool fromKeyboard);
    // The sidebar has the keyboard and this is the row its keys act on: the row draws the
    // focus ring while the keyboard is in use.
    void setShowsFocusRing(bool shows);
    bool showsFocusRing() const { return showsFocusRing_; }
    // Takes a dropped text: false (refused) when there is none or it is this row's own
    // name, else the dragged script moves to this row's place.
    bool acceptDrop(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void refreshRunState();
    void setHovered(bool hovered);
    void setDropTargeted(bool targeted);
    bool isActive() const;
    bool isControlEnabled() const;

    ScriptRowActions actions_;
    ProjectScript script_;
    std::shared_ptr<ScriptRunSession> session_;
    QMetaObject::Connection sessionObserver_;
    bool isSelected_ = false;
    bool canRun_ = true;
    bool isDropTargeted_ = false;
    bool isPressed_ = false;
    bool showsFocusRing_ = false;
    Fade* hover_;
    RowControl* control_;
    ScriptStatusIndicator* status_;
    ElidedLabel* name_;
    ScriptDragHandle* grip_;
    SidebarIconButton* hideButton_;
};

} // namespace ploverkit
