/*
 * Bridges Qt paths to the byte-path folder helpers: each QString is encoded to local file name
 * bytes, passed on, then decoded back.
 */
#include "Ploverkit/model/FolderIdentity.h"

#include "Ploverkit/base/FolderIdentity.h"

#include <QFile>

namespace ploverkit {

QString standardizedFolderPath(const QString& path) {
    return QFile::decodeName(absolutePath(QFile::encodeName(path).toStdString()).c_str());
}

bool isSameFolder(const QString& a, const QString& b) {
    return isSameFolder(QFile::encodeName(a).toStdString(), QFile::encodeName(b).toStdString());
}

} // namespace ploverkit
