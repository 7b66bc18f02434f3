/*
 * Lays out the header for one script run and keeps its dot, badge, status text and Clear button in
 * step with the session's changed signal. The workspace is held weakly, so Clear does nothing once
 * the workspace is gone, while the session is held strongly. OutputHeader is the plain variant: a
 * title followed by a stretch.
 */
#include "Ploverkit/interface/output/ObservedOutputHeader.h"

#include "Ploverkit/interface/output/OutputHeaderIconButton.h"
#include "Ploverkit/interface/output/SessionDuration.h"
#include "Ploverkit/interface/style/Palette.h"
#include "Ploverkit/interface/style/Pasteboard.h"
#include "Ploverkit/interface/style/RunStatusColor.h"
#include "Ploverkit/model/ProjectWorkspace.h"
#include "Ploverkit/projects/IsolatedText.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"

namespace ploverkit {

ObservedOutputHeader::ObservedOutputHeader(const std::shared_ptr<ProjectWorkspace>& workspace,
                                           std::shared_ptr<ScriptRunSession> session,
                                           QWidget* parent)
    : OutputHeaderBar(parent)
    , workspace_(workspace)
    , session_(std::move(session)) {
    setObjectName(QStringLiteral("observedOutputHeader"));
    ScriptRunSession* run = session_.get();
    dot_ = new StatusDot(this);
    auto* title = makeHeaderTitle(this);
    title->setText(isolatedText(session_->script().name));
    badge_ = new NeedsInputBadge(this);
    status_ = makeCaption(Palette::textSecondary(), this);
    status_->setObjectName(QStringLiteral("runStatusText"));
    // A word or two that stays whole; a long script name gives way first.
    status_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    duration_ = new SessionDuration(session_, this);
    auto* copy =
        new OutputHeaderIconButton(QStringLiteral("doc.on.doc"), QStringLiteral("Copy Output"),
                                   [run] { copyToPasteboard(run->screen().text()); });
    copy->setObjectName(QStringLiteral("copyOutputButton"));
    auto* clearOutput = new OutputHeaderIconButton(
        QStringLiteral("eraser"), QStringLiteral("Clear Output"), [run] { run->clearOutput(); });
    clearOutput->setObjectName(QStringLiteral("clearOutputButton"));
    // Clear passes the script's name to clearSession; lock returns null once the workspace has
    // been destroyed, and then nothing happens.
    clear_ = new HeaderTextButton(QStringLiteral("Clear"), [this] {
        if (const auto owner = workspace_.lock())
            owner->clearSession(session_->script().name);
    });
    clear_->setObjectName(QStringLiteral("clearRunButton"));

    QHBoxLayout& row = this->row();
    row.addWidget(dot_);
    row.addWidget(title);
    row.addWidget(badge_);
    row.addWidget(status_);
    // The stretch pushes the duration, both icon buttons and Clear to the right edge.
    row.addStretch(1);
    row.addWidget(duration_);
    auto* buttons = new QHBoxLayout();
    // The icon buttons sit 3 apart in their own row instead of at the bar's spacing of 9.
    buttons->setSpacing(3);
    buttons->addWidget(copy);
    buttons->addWidget(clearOutput);
    row.addLayout(buttons);
    row.addWidget(clear_);

    // The signal is connected before the first refresh, and both use the same derivation of the
    // header's state.
    connect(run, &ScriptRunSession::changed, this, &ObservedOutputHeader::refresh);
    refresh();
}

void ObservedOutputHeader::refresh() {
    const RunStatus status = session_->status();
    // A status with no colour gives transparent, which StatusDot draws as nothing.
    dot_->setColor(runStatusColor(status).value_or(Qt::transparent));
    const bool waiting = session_->isWaitingForInput();
    badge_->setVisible(waiting);
    status_->setText(status.statusText());
    // The status text hides while the badge shows and for an idle run, so the badge and the text
    // never appear together.
    status_->setVisible(!waiting && status.kind() != RunStatus::Kind::idle);
    clear_->setVisible(!status.isActive());
}

OutputHeader::OutputHeader(QWidget* parent)
    : OutputHeaderBar(parent)
    , title_(makeHeaderTitle(this)) {
    setObjectName(QStringLiteral("outputHeader"));
    // The stretch after the title keeps it at the left.
    row().addWidget(title_);
    row().addStretch(1);
}

void OutputHeader::setTitle(const QString& title) {
    title_->setText(title);
}

QString OutputHeader::title() const {
    return title_->text();
}

} // namespace ploverkit
