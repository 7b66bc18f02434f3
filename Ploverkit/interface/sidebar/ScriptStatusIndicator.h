#pragma once

#include "Ploverkit/projects/RunStatus.h"

#include <QColor>
#include <QWidget>
#include <optional>

namespace ploverkit {

// The 7-point status dot of a script row, with its status as tooltip.
class ScriptStatusIndicator final : public QWidget {
public:
    static constexpr int kDiameter = 7;

    explicit ScriptStatusIndicator(QWidget* parent = nullptr);

    // Waiting for input wins over every status; an idle run has no colour.
    static std::optional<QColor> color(RunStatus status, bool isWaitingForInput);
    static QString helpText(RunStatus status, bool isWaitingForInput);

    RunStatus status() const { return status_; }
    bool isWaitingForInput() const { return isWaitingForInput_; }
    void setState(RunStatus status, bool isWaitingForInput);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RunStatus status_;
    bool isWaitingForInput_ = false;
};

} // namespace ploverkit
