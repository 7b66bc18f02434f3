#include "Ploverkit/interface/style/PointerHover.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <algorithm>

namespace ploverkit {

namespace {

// `widget` and its ancestors up to its window, the window first.
QList<QPointer<QWidget>> chainTo(QWidget* widget) {
    QList<QPointer<QWidget>> chain;
    for (QWidget* each = widget; each; each = each->isWindow() ? nullptr : each->parentWidget())
        chain.prepend(each);
    return chain;
}

int depthOf(const QWidget* widget) {
    int depth = 0;
    for (; widget && !widget->isWindow(); widget = widget->parentWidget())
        ++depth;
    return depth;
}

// Whether a question of another window keeps the pointer from `widget`.
bool isBlockedByQuestion(const QWidget& widget) {
    const QWidget* modal = QApplication::activeModalWidget();
    return modal && modal->window() != widget.window();
}

// Sends the leaves and enters that bring the widgets in step with the pointer, once the last
// menu has gone.
class MenuHoverFollower final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // On the next turn, once: the popup's grab is over and the pointer's place settled.
        if (event->type() == QEvent::Hide && qobject_cast<QMenu*>(watched) && !isPending_) {
            isPending_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    isPending_ = false;
                    followPointer();
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static void followPointer() {
        // Another menu still open holds the pointer.
        if (QApplication::activePopupWidget())
            return;
        const QPoint global = QCursor::pos();
        const QList<QPointer<QWidget>> under = chainTo(QApplication::widgetAt(global));

        QList<QPointer<QWidget>> left;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            QList<QWidget*> widgets = window->findChildren<QWidget*>();
            widgets.prepend(window);
            for (QWidget* widget : widgets)
                if (widget->testAttribute(Qt::WA_UnderMouse) && !under.contains(widget))
                    left.append(widget);
        }
        // The innermost first, as the pointer leaves them.
        std::stable_sort(left.begin(), left.end(), [](const auto& one, const auto& other) {
            return depthOf(one) > depthOf(other);
        });
        // A widget may go while an earlier one hears of the pointer.
        for (const QPointer<QWidget>& guarded : left) {
            QWidget* widget = guarded.data();
            if (!widget)
                continue;
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(widget, &leave);
            widget->update();
        }
        for (const QPointer<QWidget>& guarded : under) {
            QWidget* widget = guarded.data();
            if (!widget || widget->testAttribute(Qt::WA_UnderMouse) || isBlockedByQuestion(*widget))
                continue;
            const QPointF at(global);
            QEnterEvent enter(widget->mapFromGlobal(at), widget->window()->mapFromGlobal(at), at);
            QApplication::sendEvent(widget, &enter);
            widget->update();
        }
    }

    bool isPending_ = false;
};

} // namespace

bool isPointerOver(const QWidget& widget) {
    if (!widget.isVisible() || isBlockedByQuestion(widget))
        return false;
    const QPoint global = QCursor::pos();
    if (!widget.rect().contains(widget.mapFromGlobal(global)))
        return false;
    // What lies over the widget there (a popup, a sibling, a clipped edge) takes the pointer.
    const QWidget* under = QApplication::widgetAt(global);
    return under && (under == &widget || widget.isAncestorOf(under));
}

void followPointerAfterMenus(QApplication& application) {
    application.installEventFilter(new MenuHoverFollower(&application));
}

} // namespace ploverkit
