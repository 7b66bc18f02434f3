#pragma once

#include "Ploverkit/interface/updater/UpdateOutcome.h"

#include <QDialog>

class QLabel;

namespace ploverkit {

class SelfUpdater;

// The small window that tells the person what a check found: an available version with
// "Install" and "Not Now", that Ploverkit is up to date, or what went wrong.
class UpdateCheckWindow final : public QDialog {
    Q_OBJECT

public:
    UpdateCheckWindow(const UpdateOutcome& outcome, SelfUpdater& updater,
                      QWidget* parent = nullptr);

private:
    // After "Install": the download's progress in place of the buttons, until it ends.
    void showDownload(SelfUpdater& updater, QLabel& text, QWidget& buttons, const QString& version);
};

// Shows the outcome in the one update window, replacing what it showed before.
void showUpdateCheckWindow(const UpdateOutcome& outcome, SelfUpdater& updater);

} // namespace ploverkit
