#pragma once

#include "Ploverkit/agent/transport/AgentSocketError.h"
#include "Ploverkit/base/Expected.h"
#include "Ploverkit/base/UniqueFd.h"

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

class QSocketNotifier;

namespace ploverkit {

// The running copy's end of a second launch: listens on the window socket (0600, peers of
// this user only) and, for each connection, shows the main window and answers that it has.
// Main thread. The caller must own the socket's folder for this copy, as the holder of the
// agent socket's lock does: a socket file left at the path is taken to be stale.
class WindowRequestListener final : public QObject {
    Q_OBJECT

public:
    static Expected<std::unique_ptr<WindowRequestListener>, AgentSocketError>
    start(const std::string& path, std::function<void()> showWindow);

    // Stops listening and removes the socket file while it is still this listener's.
    ~WindowRequestListener() override;

private:
    WindowRequestListener(std::string path, UniqueFd listening, std::function<void()> showWindow);
    void acceptPending();

    const std::string path_;
    UniqueFd listening_;
    std::function<void()> showWindow_;
    std::unique_ptr<QSocketNotifier> notifier_;
    dev_t socketDevice_ = 0;
    ino_t socketInode_ = 0;
};

} // namespace ploverkit
