#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>
#include <string>
#include <sys/types.h>
#include <system_error>

namespace ploverkit {

// Replaces the file at `path` with `bytes` as a whole, so that readers and a crash see
// either the old content or the new, never a mix: the bytes go to a temporary file in the
// same folder, which is flushed to disk, renamed over `path`, and the folder is flushed
// too. A new file gets `createMode` minus the process umask; with `exactMode` the file
// gets exactly that mode instead (to keep the mode of the file it replaces).
// Returns an empty error code on success, else the error of the step that failed (the
// temporary file is removed then and `path` is unchanged).
std::error_code replaceFileAtomically(const QString& path, QByteArrayView bytes, mode_t createMode,
                                      std::optional<mode_t> exactMode = std::nullopt);

// The same for the file `name` directly in the open folder `folderFd`. Nothing on the way is
// looked up by path again, so a folder or link swapped in meanwhile can't redirect the
// write: the temporary is created without following links, and the rename replaces the
// name itself, a link included, never the file a link points to.
std::error_code replaceFileAtomicallyIn(int folderFd, const std::string& name, QByteArrayView bytes,
                                        mode_t createMode,
                                        std::optional<mode_t> exactMode = std::nullopt);

// Creates `folder` and any missing parent folders with `mode`. An existing folder is left
// as it is.
std::error_code makeFolders(const QString& folder, mode_t mode);

} // namespace ploverkit
