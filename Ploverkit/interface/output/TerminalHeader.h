#pragma once

#include "Ploverkit/interface/output/OutputHeaderElements.h"

#include <memory>

namespace ploverkit {

class CommandDuration;
class OutputHeaderIconButton;
class ProjectWorkspace;
class ScriptRunSession;

// The project terminal's header: its dot, "Terminal", what the shell is doing, the
// command's running time and the buttons to interrupt, copy, clear and end it, or
// "New Session" once it has ended.
class TerminalHeader final : public OutputHeaderBar {
    Q_OBJECT

public:
    TerminalHeader(const std::shared_ptr<ProjectWorkspace>& workspace,
                   std::shared_ptr<ScriptRunSession> session, QWidget* parent = nullptr);
    // Follows the session's published state.
    void refresh();

private:
    std::weak_ptr<ProjectWorkspace> workspace_;
    const std::shared_ptr<ScriptRunSession> session_;
    StatusDot* dot_;
    QLabel* subtitle_;
    NeedsInputBadge* badge_;
    CommandDuration* duration_;
    OutputHeaderIconButton* interrupt_;
    OutputHeaderIconButton* end_;
    HeaderTextButton* newSession_;
};

} // namespace ploverkit
