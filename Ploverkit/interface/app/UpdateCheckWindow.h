#pragma once

#include "Ploverkit/interface/app/UpdateOutcome.h"

#include <QDialog>

namespace ploverkit {

class SelfUpdater;

// The small window that tells the person what a check found: an available version with
// "Install" and "Not Now", that Ploverkit is up to date, or what went wrong.
class UpdateCheckWindow final : public QDialog {
    Q_OBJECT

public:
    UpdateCheckWindow(const UpdateOutcome& outcome, SelfUpdater& updater,
                      QWidget* parent = nullptr);
};

// Shows the outcome in the one update window, replacing what it showed before.
void showUpdateCheckWindow(const UpdateOutcome& outcome, SelfUpdater& updater);

} // namespace ploverkit
