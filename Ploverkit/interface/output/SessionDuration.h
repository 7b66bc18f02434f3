#pragma once

#include "Ploverkit/interface/output/RunningTimeLabel.h"

#include <memory>

namespace ploverkit {

class ScriptRunSession;

// How long a run has run: nothing before it started, then up to now, frozen at its end.
class SessionDuration final : public RunningTimeLabel {
public:
    SessionDuration(std::shared_ptr<ScriptRunSession> session, QWidget* parent = nullptr);
    // The text at `now`.
    static QString textFor(const ScriptRunSession& session, const QDateTime& now);
};

} // namespace ploverkit
