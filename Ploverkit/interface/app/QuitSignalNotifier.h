#pragma once

#include "Ploverkit/base/UniqueFd.h"

#include <QObject>
#include <memory>

class QSocketNotifier;

namespace ploverkit {

// Turns SIGTERM, SIGHUP and SIGINT into a Qt signal on the main thread through a self-pipe,
// so that a termination request from the session or a shell takes the application's one
// quit path instead of killing it with its runs.
class QuitSignalNotifier final : public QObject {
    Q_OBJECT

public:
    explicit QuitSignalNotifier(QObject* parent = nullptr);
    ~QuitSignalNotifier() override;

Q_SIGNALS:
    void quitRequested();

private:
    void drain();

    UniqueFd readEnd_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace ploverkit
