/*
 * Shows a run's elapsed time, refreshed by the session's changed signal and by the base class's
 * once-a-second tick.
 */
#include "Ploverkit/interface/output/SessionDuration.h"

#include "Ploverkit/interface/output/FormatDuration.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"

namespace ploverkit {

SessionDuration::SessionDuration(std::shared_ptr<ScriptRunSession> session, QWidget* parent)
    : RunningTimeLabel(
          [weak = std::weak_ptr<ScriptRunSession>(session)](const QDateTime& now) {
              const auto alive = weak.lock();
              return alive ? textFor(*alive, now) : QString();
          },
          parent) {
    setObjectName(QStringLiteral("sessionDuration"));
    connect(session.get(), &ScriptRunSession::changed, this, &SessionDuration::refresh);
    refresh();
}

QString SessionDuration::textFor(const ScriptRunSession& session, const QDateTime& now) {
    const auto started = session.startedAt();
    if (!started)
        return {};
    // While running, now stands in for the end; a start at 10:00:00 and now 10:00:05.5 gives 5500
    // ms, so formatDuration receives 5.5.
    const QDateTime end = session.endedAt().value_or(now);
    return formatDuration(static_cast<double>(started->msecsTo(end)) / 1000.0);
}

} // namespace ploverkit
