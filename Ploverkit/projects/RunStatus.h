#pragma once

#include <QString>
#include <cstdint>

namespace ploverkit {

// The state of one run. `failed` carries the exit code (-1 when the process did not
// start); equality compares the case and, for `failed`, the code.
class RunStatus {
public:
    enum class Kind { failed, idle, starting, running, stopping, succeeded, stopped };

    constexpr RunStatus() = default;

    static constexpr RunStatus failed(std::int32_t exitCode) { return {Kind::failed, exitCode}; }
    static constexpr RunStatus idle() { return {Kind::idle, 0}; }
    static constexpr RunStatus starting() { return {Kind::starting, 0}; }
    static constexpr RunStatus running() { return {Kind::running, 0}; }
    static constexpr RunStatus stopping() { return {Kind::stopping, 0}; }
    static constexpr RunStatus succeeded() { return {Kind::succeeded, 0}; }
    static constexpr RunStatus stopped() { return {Kind::stopped, 0}; }

    constexpr Kind kind() const { return kind_; }
    // The exit code of a failed run; 0 for every other case.
    constexpr std::int32_t exitCode() const { return exitCode_; }

    // Starting, running or stopping: the one test behind every count of active runs.
    constexpr bool isActive() const {
        return kind_ == Kind::starting || kind_ == Kind::running || kind_ == Kind::stopping;
    }

    // The short display text: empty when idle, "Failed (<code>)" for a failure.
    QString statusText() const;

    friend constexpr bool operator==(const RunStatus&, const RunStatus&) = default;

private:
    constexpr RunStatus(Kind kind, std::int32_t exitCode)
        : kind_(kind)
        , exitCode_(exitCode) {}

    Kind kind_ = Kind::idle;
    std::int32_t exitCode_ = 0;
};

} // namespace ploverkit
