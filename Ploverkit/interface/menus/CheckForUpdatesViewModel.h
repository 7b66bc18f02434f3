#pragma once

#include <QObject>
#include <QPointer>

namespace ploverkit {

class UpdaterController;

// Mirrors the updater's flag that says whether a check may start, for the menu item: false
// at first, then the updater's current value, then each change of it.
class CheckForUpdatesViewModel final : public QObject {
    Q_OBJECT

public:
    explicit CheckForUpdatesViewModel(UpdaterController* updater, QObject* parent = nullptr);

    bool canCheckForUpdates() const { return canCheckForUpdates_; }
    void checkForUpdates();

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);

private:
    void setCanCheckForUpdates(bool canCheck);

    QPointer<UpdaterController> updater_;
    bool canCheckForUpdates_ = false;
};

} // namespace ploverkit
