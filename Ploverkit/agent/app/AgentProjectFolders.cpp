/*
 * Finds the project folder for a path by walking up from a start folder until a folder holds
 * package.json. The start is the path with its leading tilde expanded, then standardized; when it
 * names an existing item that is not a folder, its parent is used instead. The walk gives no value
 * once it has checked the root or the home folder without a match. A start inside home therefore
 * never looks above home.
 */
#include "Ploverkit/agent/app/AgentProjectFolders.h"

#include "Ploverkit/model/FolderIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <pwd.h>

namespace ploverkit {

namespace {

// "~" and "~/..." name the home folder, "~user" and "~user/..." that user's home folder; an
// unknown user leaves the path as it is.
QString expandingTilde(const QString& path, const QString& home) {
    if (!path.startsWith(u'~'))
        return path;
    const qsizetype slash = path.indexOf(u'/');
    // With no slash, mid(1, -1) takes everything after the tilde: "~alice" gives user "alice" and
    // an empty rest.
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : path.sliced(slash);
    if (user.isEmpty())
        return home + rest;
    const passwd* entry = ::getpwnam(QFile::encodeName(user).constData());
    if (!entry || !entry->pw_dir)
        return path;
    return QFile::decodeName(entry->pw_dir) + rest;
}

} // namespace

QString projectSearchStart(const QString& path, const QString& home) {
    const QString folder = standardizedFolderPath(expandingTilde(path, home));
    const QFileInfo item(folder);
    if (item.exists() && !item.isDir())
        return parentFolder(folder).value_or(folder);
    return folder;
}

std::optional<QString> parentFolder(const QString& folder) {
    const qsizetype slash = folder.lastIndexOf(u'/');
    // A path without a slash, or the root itself, has no parent; "/usr" gives "/" and "/usr/lib"
    // gives "/usr".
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
        // The root and home are checked for package.json before this stop, so either can still be
        // the project.
        if (folder == QStringLiteral("/") || isSameFolder(folder, homeFolder))
            return std::nullopt;
        const auto parent = parentFolder(folder);
        if (!parent)
            return std::nullopt;
        folder = *parent;
    }
}

} // namespace ploverkit
