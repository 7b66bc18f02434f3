#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace ploverkit {

// Unpacks an update archive (any format libarchive reads, usually .tar.gz) held in memory
// into the empty folder `staging`. Only the regular files named in `expectedFiles` (paths
// relative to the archive's root, "./" allowed) and their folders are accepted, each once,
// and all of them must be there; an absolute path, a ".." part, a link of any kind, or any
// other name refuses the whole archive. Returns why the archive was refused, or none.
std::optional<QString> unpackUpdateArchive(const QByteArray& archive, const QString& staging,
                                           const QStringList& expectedFiles);

} // namespace ploverkit
