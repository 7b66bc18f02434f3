#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace ploverkit {

// Passes a terminal's size on to its program at most once per interval: the first change
// after a quiet spell at once, later ones when the interval is over, and then only the
// latest. Each size reaching a running program is a SIGWINCH that makes it redraw, so a
// window resize that drags on gives it a new size every interval and the size the drag
// settles on, never one per step. Main thread.
class TerminalSizeThrottle final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kInterval{50};
    using Apply = std::function<void(int columns, int rows)>;

    explicit TerminalSizeThrottle(Apply apply, QObject* parent = nullptr);

    void request(int columns, int rows);

private:
    void applyPending();

    Apply apply_;
    QTimer timer_;
    QElapsedTimer sinceApplied_;
    std::optional<std::pair<int, int>> pending_;
};

} // namespace ploverkit
