#pragma once

#include "Ploverkit/interface/output/RunningTimeLabel.h"

namespace ploverkit {

// How long the project terminal's foreground command has run.
class CommandDuration final : public RunningTimeLabel {
public:
    explicit CommandDuration(QWidget* parent = nullptr);
    void setStartedAt(std::optional<QDateTime> startedAt);

private:
    std::optional<QDateTime> startedAt_;
};

} // namespace ploverkit
