#include "Ploverkit/interface/shared/VisualFocusOrder.h"

#include <QScrollArea>
#include <QWidget>
#include <algorithm>

namespace ploverkit {

namespace {

bool takesTab(const QWidget& widget, const QWidget& window) {
    return (widget.focusPolicy() & Qt::TabFocus) && !widget.focusProxy() && widget.isEnabled() &&
           widget.isVisibleTo(&window);
}

// The child widgets of `parent` in the order they show: bands of children that overlap in
// height, top to bottom, and left to right within a band.
QList<QWidget*> childrenInShownOrder(const QWidget& parent) {
    QList<QWidget*> children;
    for (QObject* object : parent.children())
        if (auto* child = qobject_cast<QWidget*>(object); child && !child->isWindow())
            children << child;
    std::stable_sort(children.begin(), children.end(), [](const QWidget* a, const QWidget* b) {
        return a->geometry().top() < b->geometry().top();
    });
    QList<QWidget*> ordered;
    qsizetype bandStart = 0;
    int bandBottom = 0;
    for (qsizetype index = 0; index <= children.size(); ++index) {
        const bool closesBand =
            index == children.size() || (index > bandStart && children[index]->y() >= bandBottom);
        if (closesBand) {
            QList<QWidget*> band = children.mid(bandStart, index - bandStart);
            std::stable_sort(band.begin(), band.end(), [](const QWidget* a, const QWidget* b) {
                return a->geometry().left() < b->geometry().left();
            });
            ordered += band;
            bandStart = index;
            bandBottom = 0;
        }
        if (index < children.size())
            bandBottom = std::max(bandBottom, children[index]->geometry().bottom() + 1);
    }
    return ordered;
}

// Every widget of the subtree of `widget` that takes Tab, in shown order, with `keep` (the
// focused widget) in its place even when it no longer does.
void collect(QWidget& widget, const QWidget& window, const QWidget* keep, QList<QWidget*>& into) {
    if (&widget != &window && (takesTab(widget, window) || &widget == keep))
        into << &widget;
    for (QWidget* child : childrenInShownOrder(widget)) {
        // A hidden part has nothing to stop at, unless the focus is still inside it.
        if (child->isHidden() && !(keep && child->isAncestorOf(keep)))
            continue;
        collect(*child, window, keep, into);
    }
}

} // namespace

bool moveFocusInVisualOrder(QWidget& window, bool next, Qt::FocusReason reason) {
    QWidget* focused = window.focusWidget();
    QList<QWidget*> order;
    collect(window, window, focused, order);
    const qsizetype count = order.size();
    const qsizetype from = focused ? order.indexOf(focused) : -1;
    for (qsizetype step = 1; step <= count; ++step) {
        qsizetype index = from < 0 ? (next ? step - 1 : count - step)
                                   : (from + (next ? step : -step) + count) % count;
        QWidget* candidate = order[index];
        if (candidate == focused || !takesTab(*candidate, window))
            continue;
        candidate->setFocus(reason);
        for (QWidget* above = candidate->parentWidget(); above; above = above->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(above))
                area->ensureWidgetVisible(candidate, 0, 0);
        return true;
    }
    return false;
}

} // namespace ploverkit
