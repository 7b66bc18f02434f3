/*
 * A sidebar row widget for one script that lays out a run/stop control, a status indicator, an
 * elided name and a trailing drag grip and hide button that appear only under the pointer. It
 * never changes the project itself: every click, key, menu item and drop ends in one of the
 * ScriptRowActions callbacks it was built with. The sidebar pushes state in through setState,
 * which also swaps the observed ScriptRunSession so that the run's changed signal drives
 * refreshRunState. paintEvent draws the selection or hover fill, then either the drop outline or
 * the keyboard focus ring.
 */
#include "Ploverkit/interface/sidebar/ScriptRow.h"

#include "Ploverkit/interface/shared/KeyboardMenus.h"
#include "Ploverkit/interface/shared/ProjectNaming.h"
#include "Ploverkit/interface/sidebar/RowControl.h"
#include "Ploverkit/interface/sidebar/ScriptDragHandle.h"
#include "Ploverkit/interface/sidebar/ScriptStatusIndicator.h"
#include "Ploverkit/interface/sidebar/SidebarIconButton.h"
#include "Ploverkit/interface/sidebar/SidebarStyle.h"
#include "Ploverkit/interface/style/ElidedLabel.h"
#include "Ploverkit/interface/style/Fade.h"
#include "Ploverkit/interface/style/FocusRing.h"
#include "Ploverkit/projects/IsolatedText.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QPainter>

namespace ploverkit {

using namespace sidebarstyle;

namespace {

// Takes the actions by value: selecting may rebuild or remove the row they came from.
void runOrStop(ScriptRowActions actions, bool enabled) {
    // A disabled control blocks both steps, so nothing is selected either.
    if (!enabled)
        return;
    // Selection comes before the toggle, and each callback is checked because any action may be
    // left empty.
    if (actions.select)
        actions.select();
    if (actions.toggle)
        actions.toggle();
}

} // namespace

ScriptRow::ScriptRow(ScriptRowActions actions, QWidget* parent)
    : QWidget(parent)
    , actions_(std::move(actions))
    , hover_(new Fade(*this, 140)) {
    // hover_ drives the hover fill; paintEvent scales that fill by its value.
    setObjectName(QStringLiteral("scriptRow"));
    setFixedHeight(kHeight);
    // Ignoring the horizontal size hint lets the row take whatever width the list gives it, so a
    // long name elides instead of widening the sidebar.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Lets a dragged script name land on the row (see dropEvent and acceptDrop).
    setAcceptDrops(true);
    setMouseTracking(true);

    // The control only toggles and does not select first, unlike runOrStop and the menu's Run/Stop
    // item.
    control_ = new RowControl([this] {
        if (actions_.toggle)
            actions_.toggle();
    });
    control_->setObjectName(QStringLiteral("runControl"));
    status_ = new ScriptStatusIndicator;
    status_->setObjectName(QStringLiteral("statusIndicator"));
    name_ = makeRowNameLabel(monospacedFont(12), textPrimary());
    name_->setObjectName(QStringLiteral("scriptName"));
    // The grip starts with an empty ID and gets the script's name in setState.
    grip_ = new ScriptDragHandle(QString());
    grip_->setObjectName(QStringLiteral("dragHandle"));
    hideButton_ =
        new SidebarIconButton(QStringLiteral("eye.slash"), QStringLiteral("Hide Script"), [this] {
            if (actions_.hide)
                actions_.hide();
        });
    hideButton_->setObjectName(QStringLiteral("hideScriptButton"));
    // Hidden until setHovered shows it together with the grip.
    hideButton_->setShown(false);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(8);
    layout->addWidget(control_);
    layout->addWidget(status_);
    // Stretch 1 gives the name all the leftover width and pins the trailing group to the right
    // edge.
    layout->addWidget(name_, 1);
    // At least 6 points between the name and the trailing group (8 of spacing already).
    auto* trailing = new QHBoxLayout;
    trailing->setContentsMargins(0, 0, 0, 0);
    trailing->setSpacing(2);
    trailing->addWidget(grip_);
    trailing->addWidget(hideButton_);
    layout->addLayout(trailing);
    // With no session yet this shows the play look and an idle status.
    refreshRunState();
}

ScriptRow::~ScriptRow() {
    disconnect(sessionObserver_);
}

void ScriptRow::setState(const ProjectScript& script, std::shared_ptr<ScriptRunSession> session,
                         bool isSelected, bool canRun) {
    script_ = script;
    name_->setText(isolatedText(script.name));
    grip_->setScriptID(script.name);
    // The tooltip shows the script's command, not its name.
    setToolTip(literalToolTip(isolatedText(script.command)));
    setAccessibleName(script.name);
    // Reconnecting only on a new session pointer keeps repeated setState calls for the same run
    // from stacking connections.
    if (session != session_) {
        disconnect(sessionObserver_);
        session_ = std::move(session);
        // A null session leaves no connection, and refreshRunState then shows idle.
        if (session_)
            sessionObserver_ = connect(session_.get(), &ScriptRunSession::changed, this,
                                       &ScriptRow::refreshRunState);
    }
    isSelected_ = isSelected;
    canRun_ = canRun;
    // The run state is refreshed on every call because canRun_ may have changed even when the
    // session did not; update() repaints the selection fill.
    refreshRunState();
    update();
}

bool ScriptRow::isHovered() const {
    return hover_->isOn();
}

bool ScriptRow::isActive() const {
    // No session counts as inactive.
    return session_ && session_->status().isActive();
}

bool ScriptRow::isControlEnabled() const {
    // An active run can always be stopped.
    return canRun_ || isActive();
}

void ScriptRow::refreshRunState() {
    const bool active = isActive();
    // While a run is active the control shows a red stop symbol, otherwise the play symbol.
    control_->setLook(active ? QStringLiteral("stop.fill") : QStringLiteral("play.fill"),
                      active ? systemRed() : textSecondary());
    control_->setEnabled(isControlEnabled());
    if (session_)
        status_->setState(session_->status(), session_->isWaitingForInput());
    else
        status_->setState(RunStatus::idle(), false);
}

void ScriptRow::setHovered(bool hovered) {
    hover_->setOn(hovered);
    // The grip and hide button follow the hover, so they appear only under the pointer.
    grip_->setShown(hovered);
    hideButton_->setShown(hovered);
}

void ScriptRow::setDropTargeted(bool targeted) {
    // Skips the repaint when the state is unchanged.
    if (targeted == isDropTargeted_)
        return;
    isDropTargeted_ = targeted;
    update();
}

void ScriptRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void ScriptRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

void ScriptRow::mousePressEvent(QMouseEvent* event) {
    // Any other button clears the flag, so a right press followed by a left release is not a
    // click.
    isPressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void ScriptRow::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs a left press on this row and a left release inside its rect: pressing here,
    // dragging out and releasing elsewhere selects nothing.
    const bool click = isPressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    isPressed_ = false;
    event->accept();
    // A click only selects; running comes from the control, the keys or the menu.
    if (click && actions_.select)
        actions_.select();
}

void ScriptRow::runOrStop() {
    // The qualified name reaches the free helper in the anonymous namespace, not this member;
    // whether the control is enabled is decided here.
    ploverkit::runOrStop(actions_, isControlEnabled());
}

std::unique_ptr<QMenu> ScriptRow::contextMenu() {
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName(QStringLiteral("scriptRowMenu"));
    const bool active = isActive();
    // The label and enabled state are taken when the menu is built and stay fixed while it is
    // open.
    QAction* toggle = menu->addAction(active ? QStringLiteral("Stop") : QStringLiteral("Run"));
    toggle->setEnabled(isControlEnabled());
    // The items hold copies of the actions, not the row: a hide may remove the row while
    // the menu is open.
    const ScriptRowActions actions = actions_;
    // The item passes true because its enabled state already gates it; using the menu as context
    // drops the connection when the menu is destroyed.
    QObject::connect(toggle, &QAction::triggered, menu.get(),
                     [actions] { ploverkit::runOrStop(actions, true); });
    // Clearing is offered only for a run that exists and has finished.
    if (session_ && !active) {
        menu->addSeparator();
        // A failed run gets Clear Failure; any other finished run gets Clear Run.
        const bool failed = session_->status().kind() == RunStatus::Kind::failed;
        QAction* clear =
            menu->addAction(failed ? QStringLiteral("Clear Failure") : QStringLiteral("Clear Run"));
        QObject::connect(clear, &QAction::triggered, menu.get(), [actions] {
            if (actions.clear)
                actions.clear();
        });
    }
    menu->addSeparator();
    QAction* hide = menu->addAction(QStringLiteral("Hide Script"));
    QObject::connect(hide, &QAction::triggered, menu.get(), [actions] {
        if (actions.hide)
            actions.hide();
    });
    return menu;
}

void ScriptRow::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    // A mouse-opened menu does not highlight its first item.
    openContextMenu(event->globalPos(), false);
}

void ScriptRow::openContextMenu(const QPoint& global, bool fromKeyboard) {
    // Shown without a nested event loop; it deletes itself once closed.
    QMenu* menu = contextMenu().release();
    // Pairs with release(): the menu now owns itself and is deleted when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    popUpMenu(*menu, global, fromKeyboard);
}

void ScriptRow::setShowsFocusRing(bool shows) {
    if (shows == showsFocusRing_)
        return;
    showsFocusRing_ = shows;
    update();
}

bool ScriptRow::acceptDrop(const QString& text) {
    // The drop outline goes away whatever the outcome.
    setDropTargeted(false);
    // Dragging "build" onto the row of "build" returns false, so the list is left unchanged.
    if (text.isEmpty() || text == script_.name)
        return false;
    // true is returned even when reorder is empty, so the drop counts as taken.
    if (actions_.reorder)
        actions_.reorder(text);
    return true;
}

void ScriptRow::dragEnterEvent(QDragEnterEvent* event) {
    // A drag without text is refused and draws no outline.
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    setDropTargeted(true);
    event->acceptProposedAction();
}

void ScriptRow::dragMoveEvent(QDragMoveEvent* event) {
    // A move without text is neither accepted nor refused here.
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
}

void ScriptRow::dragLeaveEvent(QDragLeaveEvent* event) {
    setDropTargeted(false);
    event->accept();
}

void ScriptRow::dropEvent(QDropEvent* event) {
    // Without text an empty string goes on, which acceptDrop refuses.
    const QString text = event->mimeData()->hasText() ? event->mimeData()->text() : QString();
    if (acceptDrop(text))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ScriptRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The selection's fill wins over the hover's.
    const double fill = isSelected_ ? 0.09 : 0.06 * hover_->value();
    if (fill > 0) {
        painter.setBrush(white(fill));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    // The drop outline wins over the focus ring; the 0.75 inset is half the 1.5 pen width, so the
    // stroke stays inside the rect.
    if (isDropTargeted_) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withOpacity(accentBlue(), 0.8), 1.5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
    } else if (showsFocusRing_ && FocusRing::isKeyboardInUse()) {
        FocusRing::paint(painter, QRectF(rect()), 8);
    }
}

} // namespace ploverkit
