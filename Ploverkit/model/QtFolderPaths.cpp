/*
 * Adapts the std::string folder functions to QString: each path goes to the file system's byte
 * encoding through QFile::encodeName, the plain function does the work, and any path result comes
 * back through QFile::decodeName.
 */
#include "Ploverkit/model/QtFolderPaths.h"

#include "Ploverkit/base/FolderIdentity.h"
#include "Ploverkit/base/HomeFolder.h"

#include <QFile>

namespace ploverkit {

QString standardizedFolderPath(const QString& path) {
    // The std::string absolutePath does the standardizing; only the encoding differs.
    return QFile::decodeName(absolutePath(QFile::encodeName(path).toStdString()).c_str());
}

bool isSameFolder(const QString& a, const QString& b) {
    return isSameFolder(QFile::encodeName(a).toStdString(), QFile::encodeName(b).toStdString());
}

QString folderName(const QString& folder) {
    return QFile::decodeName(folderName(QFile::encodeName(folder).toStdString()).c_str());
}

QString homeFolderPath() {
    return QFile::decodeName(homeFolder().c_str());
}

} // namespace ploverkit
