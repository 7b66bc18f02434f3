/*
 * Presents each ProjectTab to assistive tools as one button with no children, reading its name,
 * value and selection from the tab and running the tab's actions by name. A factory, registered
 * once, hands out this interface for ProjectTab objects.
 */
#include "Ploverkit/interface/tabs/ProjectTabAccessible.h"

#include "Ploverkit/interface/tabs/ProjectTab.h"
#include "Ploverkit/interface/tabs/TabActivityDot.h"

namespace ploverkit {

namespace {

// The same strings serve actionNames and doAction, so a listed name always finds its action.
const QString kCloseTab = QStringLiteral("Close Tab");
const QString kMoveLeft = QStringLiteral("Move Left");
const QString kMoveRight = QStringLiteral("Move Right");

QAccessibleInterface* tabFactory(const QString&, QObject* object) {
    // Any other object gets nullptr, leaving it to other factories.
    if (auto* tab = qobject_cast<ProjectTab*>(object))
        return new ProjectTabAccessible(tab);
    return nullptr;
}

} // namespace

ProjectTabAccessible::ProjectTabAccessible(ProjectTab* tab)
    : QAccessibleWidget(tab, QAccessible::Button) {}

ProjectTab* ProjectTabAccessible::tab() const {
    return static_cast<ProjectTab*>(widget());
}

QString ProjectTabAccessible::text(QAccessible::Text kind) const {
    switch (kind) {
    case QAccessible::Name:
        return tab()->projectName();
    case QAccessible::Value:
        return TabActivityDot::text(tab()->activity());
    default:
        return QAccessibleWidget::text(kind);
    }
}

QAccessible::State ProjectTabAccessible::state() const {
    QAccessible::State result = QAccessibleWidget::state();
    // Always selectable; selected only while the tab is the active one.
    result.selectable = true;
    result.selected = tab()->state().isActive;
    return result;
}

QStringList ProjectTabAccessible::actionNames() const {
    QStringList names{pressAction(), kCloseTab};
    // The move actions are listed only when the bar supplied them, so the first tab offers no Move
    // Left and the last no Move Right.
    if (tab()->actions().moveLeft)
        names << kMoveLeft;
    if (tab()->actions().moveRight)
        names << kMoveRight;
    return names;
}

void ProjectTabAccessible::doAction(const QString& actionName) {
    const ProjectTabActions& actions = tab()->actions();
    // A copy, so the call survives the tab's actions being replaced; an unknown name or an empty
    // action does nothing.
    std::function<void()> action;
    if (actionName == pressAction())
        action = actions.select;
    else if (actionName == kCloseTab)
        action = actions.close;
    else if (actionName == kMoveLeft)
        action = actions.moveLeft;
    else if (actionName == kMoveRight)
        action = actions.moveRight;
    if (action)
        action();
}

void installProjectTabAccessibility() {
    // A function-local static runs its initialiser once, so the factory is installed on the first
    // call only.
    static const bool installed = [] {
        QAccessible::installFactory(tabFactory);
        return true;
    }();
    (void)installed;
}

} // namespace ploverkit
