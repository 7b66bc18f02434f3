#pragma once

#include <QWidget>
#include <memory>

namespace ploverkit {

class ScriptRunSession;
class TerminalScreenView;

// A script run's terminal, padded 12 on the left and 8 above and below. It never takes the
// focus when shown, only when the run starts waiting for input, so the user can answer.
class ObservedOutputView final : public QWidget {
    Q_OBJECT

public:
    explicit ObservedOutputView(std::shared_ptr<ScriptRunSession> session,
                                QWidget* parent = nullptr);
    const std::shared_ptr<ScriptRunSession>& session() const { return session_; }
    TerminalScreenView& host() const { return *host_; }

private:
    void sessionChanged();

    const std::shared_ptr<ScriptRunSession> session_;
    TerminalScreenView* host_; // a child
    bool wasWaiting_;
};

// The padding around a hosted terminal: 12 on the left, 8 above and below.
QMargins terminalPadding();

} // namespace ploverkit
