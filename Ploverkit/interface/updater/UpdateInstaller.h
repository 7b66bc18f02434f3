#pragma once

#include "Ploverkit/interface/updater/UpdateLayout.h"

#include <QString>
#include <optional>

namespace ploverkit {

// A private folder beside the installation (inside its prefix, so renames from it stay on
// one file system), removed with its contents when the object goes.
class UpdateStagingFolder {
public:
    explicit UpdateStagingFolder(const QString& prefix);
    ~UpdateStagingFolder();
    UpdateStagingFolder(const UpdateStagingFolder&) = delete;
    UpdateStagingFolder& operator=(const UpdateStagingFolder&) = delete;

    // Empty when the folder could not be made.
    const QString& path() const { return path_; }

private:
    QString path_;
};

// Moves the unpacked files of `staging` over the installed ones with renames, the
// executable last. A running process keeps the files it has mapped, and a process started
// between two renames waits until its library is of its own version (see the executable's
// start). When a rename fails, the files already replaced are put back, so the installation
// is never left half old and half new. Returns why the install failed, or none.
std::optional<QString> installStagedUpdate(const QString& staging, const UpdateLayout& layout);

} // namespace ploverkit
