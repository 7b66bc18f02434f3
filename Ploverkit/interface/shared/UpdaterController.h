#pragma once

#include <QObject>

namespace ploverkit {

// The application's self-updater as the menus and the delegate see it: whether a check may
// start now (announced on each change), and the check the user starts.
class UpdaterController : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool canCheckForUpdates() const = 0;
    // Checks the feed and shows the person the outcome.
    virtual void checkForUpdates() = 0;

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);
};

} // namespace ploverkit
