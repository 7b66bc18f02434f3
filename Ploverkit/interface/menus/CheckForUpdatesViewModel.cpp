/*
 * Keeps a copy of the updater's can-check flag and forwards checks to the updater. With a null
 * updater the flag stays false and checks do nothing.
 */
#include "Ploverkit/interface/menus/CheckForUpdatesViewModel.h"

#include "Ploverkit/interface/shared/UpdaterController.h"

namespace ploverkit {

CheckForUpdatesViewModel::CheckForUpdatesViewModel(UpdaterController* updater, QObject* parent)
    : QObject(parent)
    , updater_(updater) {
    if (!updater)
        return;
    setCanCheckForUpdates(updater->canCheckForUpdates());
    connect(updater, &UpdaterController::canCheckForUpdatesChanged, this,
            &CheckForUpdatesViewModel::setCanCheckForUpdates);
}

void CheckForUpdatesViewModel::checkForUpdates() {
    UpdaterController* updater = updater_.data();
    // Does nothing when the updater is gone, the QPointer having cleared, or when checking is not
    // allowed.
    if (updater && canCheckForUpdates_)
        updater->checkForUpdates();
}

void CheckForUpdatesViewModel::setCanCheckForUpdates(bool canCheck) {
    if (canCheck == canCheckForUpdates_)
        return;
    canCheckForUpdates_ = canCheck;
    Q_EMIT canCheckForUpdatesChanged(canCheck);
}

} // namespace ploverkit
