#pragma once

#include "Ploverkit/interface/output/OutputHeaderElements.h"

#include <memory>

namespace ploverkit {

class ProjectWorkspace;
class ScriptRunSession;
class SessionDuration;

// The header over a script's run: its status dot, name, "Needs Input" or its status, its
// running time, Copy Output and Clear Output, and "Clear" once it has ended.
class ObservedOutputHeader final : public OutputHeaderBar {
    Q_OBJECT

public:
    ObservedOutputHeader(const std::shared_ptr<ProjectWorkspace>& workspace,
                         std::shared_ptr<ScriptRunSession> session, QWidget* parent = nullptr);
    const std::shared_ptr<ScriptRunSession>& session() const { return session_; }
    void refresh();

private:
    std::weak_ptr<ProjectWorkspace> workspace_;
    const std::shared_ptr<ScriptRunSession> session_;
    StatusDot* dot_;
    NeedsInputBadge* badge_;
    QLabel* status_;
    SessionDuration* duration_;
    HeaderTextButton* clear_;
};

// The header while a script is selected but has no run: its name (or "Output").
class OutputHeader final : public OutputHeaderBar {
    Q_OBJECT

public:
    explicit OutputHeader(QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QString title() const;

private:
    QLabel* title_;
};

} // namespace ploverkit
