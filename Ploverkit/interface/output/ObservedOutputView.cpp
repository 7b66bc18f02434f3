/*
 * Hosts the session's terminal screen inside padding and watches the session for the moment it
 * starts waiting for input, then moves keyboard focus to the terminal.
 */
#include "Ploverkit/interface/output/ObservedOutputView.h"

#include "Ploverkit/interface/terminal/TerminalScreenView.h"
#include "Ploverkit/interface/terminal/TerminalView.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"

#include <QVBoxLayout>

namespace ploverkit {

QMargins terminalPadding() {
    return {12, 8, 0, 8};
}

ObservedOutputView::ObservedOutputView(std::shared_ptr<ScriptRunSession> session, QWidget* parent)
    : QWidget(parent)
    , session_(std::move(session))
    , wasWaiting_(session_->isWaitingForInput()) {
    setObjectName(QStringLiteral("observedOutputView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(terminalPadding());
    // An aliasing shared_ptr: it points at the screen but shares ownership of the session, so the
    // session lives as long as the screen view holds it.
    host_ = new TerminalScreenView(std::shared_ptr<TerminalScreen>(session_, &session_->screen()),
                                   false, this);
    layout->addWidget(host_);
    connect(session_.get(), &ScriptRunSession::changed, this, &ObservedOutputView::sessionChanged);
}

void ObservedOutputView::sessionChanged() {
    const bool waiting = session_->isWaitingForInput();
    // Only the change from not waiting to waiting counts; later changes while still waiting leave
    // focus alone.
    const bool startedWaiting = waiting && !wasWaiting_;
    wasWaiting_ = waiting;
    if (!startedWaiting)
        return;
    // Focus moves only if there is a hosted view and it is visible.
    if (TerminalView* view = host_->hostedView(); view && view->isVisible())
        view->setFocus(Qt::OtherFocusReason);
}

} // namespace ploverkit
