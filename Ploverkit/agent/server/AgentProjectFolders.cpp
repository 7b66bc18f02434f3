#include "Ploverkit/agent/server/AgentProjectFolders.h"

#include "Ploverkit/model/FolderIdentity.h"
#include "Ploverkit/projects/TildeExpansion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ploverkit {

QString projectSearchStart(const QString& path, const QString& home) {
    const QString folder = standardizedFolderPath(expandTilde(path, home));
    const QFileInfo item(folder);
    if (item.exists() && !item.isDir())
        return parentFolder(folder).value_or(folder);
    return folder;
}

std::optional<QString> parentFolder(const QString& folder) {
    const qsizetype slash = folder.lastIndexOf(u'/');
    if (slash < 0 || folder == QStringLiteral("/"))
        return std::nullopt;
    return slash == 0 ? QStringLiteral("/") : folder.first(slash);
}

std::optional<QString> findProjectFolder(const QString& path, const QString& home) {
    QString folder = projectSearchStart(path, home);
    const QString homeFolder = standardizedFolderPath(home);
    for (;;) {
        if (QFileInfo::exists(folder + QStringLiteral("/package.json")))
            return folder;
        if (folder == QStringLiteral("/") || isSameFolder(folder, homeFolder))
            return std::nullopt;
        const auto parent = parentFolder(folder);
        if (!parent)
            return std::nullopt;
        folder = *parent;
    }
}

} // namespace ploverkit
