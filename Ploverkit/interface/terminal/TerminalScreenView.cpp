#include "Ploverkit/interface/terminal/TerminalScreenView.h"

#include "Ploverkit/interface/terminal/TerminalView.h"
#include "Ploverkit/runs/terminal/TerminalScreen.h"
#include "Ploverkit/runs/terminal/TerminalScreenContainer.h"

#include <QResizeEvent>
#include <QShowEvent>

namespace ploverkit {

TerminalScreenView::TerminalScreenView(std::shared_ptr<TerminalScreen> screen, bool takesFocus,
                                       QWidget* parent)
    : QWidget(parent)
    , screen_(std::move(screen))
    , takesFocus_(takesFocus) {
    setObjectName(QStringLiteral("terminalScreenView"));
    TerminalView& view = TerminalView::of(*screen_);
    // Start at the size the view already has, then take the view from any older host.
    resize(view.size());
    view.setParent(this);
    view.move(0, 0);
    view.show();
    view_ = &view;
}

TerminalScreenView::~TerminalScreenView() {
    // The view belongs to its screen: leave it unparented rather than deleted with us.
    if (TerminalView* view = hostedView())
        view->setParent(nullptr);
}

TerminalView* TerminalScreenView::hostedView() const {
    // Read once: the guarded pointer may be cleared between two reads.
    TerminalView* const view = view_.data();
    return view && view->parentWidget() == this ? view : nullptr;
}

void TerminalScreenView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize size = event->size();
    if (size.width() <= 0 || size.height() <= 0)
        return;
    if (TerminalView* view = hostedView())
        view->setGeometry(0, 0, size.width(), size.height());
    TerminalScreenContainer::setLastSize(QSizeF(size));
}

void TerminalScreenView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous() || !takesFocus_)
        return;
    if (TerminalView* view = hostedView(); view && window())
        view->setFocus(Qt::OtherFocusReason);
}

} // namespace ploverkit
