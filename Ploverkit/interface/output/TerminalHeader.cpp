/*
 * Builds the project terminal's header row and keeps it in line with the session's state. refresh
 * maps that state to the dot colour, subtitle, badge, duration and the buttons shown. It runs at
 * construction and on every changed signal. The buttons act on the session directly, except End
 * and New Session, which go through the workspace at click time.
 */
#include "Ploverkit/interface/output/TerminalHeader.h"

#include "Ploverkit/interface/output/CommandDuration.h"
#include "Ploverkit/interface/output/OutputHeaderIconButton.h"
#include "Ploverkit/interface/style/Palette.h"
#include "Ploverkit/interface/style/Pasteboard.h"
#include "Ploverkit/interface/style/ShortcutText.h"
#include "Ploverkit/model/ProjectWorkspace.h"
#include "Ploverkit/model/QtFolderPaths.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"

namespace ploverkit {

TerminalHeader::TerminalHeader(const std::shared_ptr<ProjectWorkspace>& workspace,
                               std::shared_ptr<ScriptRunSession> session, QWidget* parent)
    : OutputHeaderBar(parent)
    , workspace_(workspace)
    , session_(std::move(session)) {
    setObjectName(QStringLiteral("terminalHeader"));
    // The button lambdas capture this raw pointer; the header's own session_ holds the session.
    ScriptRunSession* run = session_.get();
    dot_ = new StatusDot(this);
    auto* title = makeHeaderTitle(this);
    title->setText(QStringLiteral("Terminal"));
    // The fixed word stays whole; the project folder's name beside it gives way first.
    title->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    subtitle_ = makeCaption(Palette::textSecondary(), this);
    subtitle_->setObjectName(QStringLiteral("terminalSubtitle"));
    badge_ = new NeedsInputBadge(this);
    duration_ = new CommandDuration(this);
    interrupt_ = new OutputHeaderIconButton(
        QStringLiteral("stop.fill"),
        withShortcut(QStringLiteral("Interrupt Command"), QKeySequence(Qt::CTRL | Qt::Key_C)),
        // The run checks that a command still runs: it may have ended since.
        [run] { run->interruptCommand(); });
    interrupt_->setObjectName(QStringLiteral("interruptCommandButton"));
    auto* copy =
        new OutputHeaderIconButton(QStringLiteral("doc.on.doc"), QStringLiteral("Copy Output"),
                                   [run] { copyToPasteboard(run->screen().text()); });
    copy->setObjectName(QStringLiteral("copyOutputButton"));
    auto* clear = new OutputHeaderIconButton(
        QStringLiteral("eraser"), QStringLiteral("Clear Output"), [run] { run->clearOutput(); });
    clear->setObjectName(QStringLiteral("clearOutputButton"));
    // Looks up the workspace's current terminal at click time rather than using session_; it does
    // nothing when the workspace or the terminal is gone.
    end_ = new OutputHeaderIconButton(QStringLiteral("xmark"),
                                      QStringLiteral("End Terminal Session"), [this] {
                                          if (const auto owner = workspace_.lock())
                                              if (const auto& shell = owner->terminalSession())
                                                  shell->terminateShell();
                                      });
    end_->setObjectName(QStringLiteral("endTerminalSessionButton"));
    // Only a weak reference to the workspace, so a click after the workspace is gone does nothing.
    newSession_ = new HeaderTextButton(QStringLiteral("New Session"), [this] {
        if (const auto owner = workspace_.lock())
            owner->restartTerminal();
    });
    newSession_->setObjectName(QStringLiteral("newSessionButton"));

    // Left to right: dot, title, subtitle, badge, then a stretch that pushes the duration, the
    // button group (3 apart) and New Session to the right edge.
    QHBoxLayout& row = this->row();
    row.addWidget(dot_);
    row.addWidget(title);
    row.addWidget(subtitle_);
    row.addWidget(badge_);
    row.addStretch(1);
    row.addWidget(duration_);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(3);
    for (QWidget* button : {static_cast<QWidget*>(interrupt_), static_cast<QWidget*>(copy),
                            static_cast<QWidget*>(clear), static_cast<QWidget*>(end_)})
        buttons->addWidget(button);
    row.addLayout(buttons);
    row.addWidget(newSession_);

    // Connected before the first refresh, so the header starts from the session's current state.
    connect(run, &ScriptRunSession::changed, this, &TerminalHeader::refresh);
    refresh();
}

void TerminalHeader::refresh() {
    const bool active = session_->status().isActive();
    const bool runningCommand = session_->isRunningCommand();
    // Green only while the shell is active and a command runs; an idle or ended shell gets the
    // tertiary colour.
    dot_->setColor(active && runningCommand ? SystemColors::green() : Palette::textTertiary());
    QString subtitle = QStringLiteral("Ended");
    // Cases: ended gives "Ended", a running command gives "Running", an idle shell gives the
    // project folder's name, and an idle shell whose workspace is gone gives empty text.
    if (active) {
        const auto workspace = workspace_.lock();
        subtitle = runningCommand ? QStringLiteral("Running")
                   : workspace    ? folderName(workspace->project().folderURL)
                                  : QString();
    }
    subtitle_->setText(subtitle);
    // The badge shows only while a command is running and waiting for input.
    badge_->setVisible(runningCommand && session_->isWaitingForInput());
    duration_->setStartedAt(session_->commandStartedAt());
    // Hidden while there is no command start time.
    duration_->setVisible(session_->commandStartedAt().has_value());
    interrupt_->setVisible(runningCommand);
    // End and New Session swap on activity, so exactly one of them shows.
    end_->setVisible(active);
    newSession_->setVisible(!active);
}

} // namespace ploverkit
