/*
 * Gives RunningTimeLabel a formatter for the time elapsed since startedAt_, or empty text when no
 * start is set.
 */
#include "Ploverkit/interface/output/CommandDuration.h"

#include "Ploverkit/interface/output/FormatDuration.h"

namespace ploverkit {

CommandDuration::CommandDuration(QWidget* parent)
    : RunningTimeLabel(
          [this](const QDateTime& now) {
              return startedAt_
                         ? formatDuration(static_cast<double>(startedAt_->msecsTo(now)) / 1000.0)
                         : QString();
          },
          parent) {
    setObjectName(QStringLiteral("commandDuration"));
    refresh();
}

void CommandDuration::setStartedAt(std::optional<QDateTime> startedAt) {
    startedAt_ = std::move(startedAt);
    // Refreshes at once, so the label shows a new or cleared start without waiting for its next
    // update.
    refresh();
}

} // namespace ploverkit
