/*
 * Wraps the std::string folder-search functions so they take QString paths. Each path is turned
 * into file-system bytes with QFile::encodeName before the search, and each result is turned back
 * with QFile::decodeName. When the search finds nothing, the wrapper returns nullopt as well.
 */
#include "Ploverkit/agent/server/AgentProjectFolders.h"

#include "Ploverkit/base/FolderIdentity.h"
#include "Ploverkit/base/ProjectFolderSearch.h"

#include <QFile>

namespace ploverkit {

namespace {

std::string encoded(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString decoded(const std::string& path) {
    return QFile::decodeName(path.c_str());
}

} // namespace

QString projectSearchStart(const QString& path, const QString& home) {
    return decoded(projectSearchStart(encoded(path), encoded(home)));
}

std::optional<QString> parentFolder(const QString& folder) {
    if (const auto parent = parentFolder(encoded(folder)))
        return decoded(*parent);
    return std::nullopt;
}

std::optional<QString> findProjectFolder(const QString& path, const QString& home) {
    if (const auto folder = findProjectFolder(encoded(path), encoded(home)))
        return decoded(*folder);
    return std::nullopt;
}

} // namespace ploverkit
