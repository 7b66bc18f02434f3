/*
 * Describes an installation as a prefix plus the relative paths of the files an update replaces.
 * forPrefix builds that list from the build's install directories, ofExecutable recovers the
 * prefix from an executable's path, and whyNotReplaceable checks on disk that this user can
 * replace every listed file.
 */
#include "Ploverkit/interface/updater/UpdateLayout.h"

#include <QDir>
#include <QFileInfo>
#include <unistd.h>

namespace ploverkit {

namespace {

const QString kBinFolder = QStringLiteral(PLOVERKIT_INSTALL_BINDIR_RELATIVE);
const QString kExecutable = kBinFolder + QStringLiteral("/ploverkit");

} // namespace

UpdateLayout UpdateLayout::forPrefix(const QString& prefix) {
    const QString data = QStringLiteral(PLOVERKIT_INSTALL_DATADIR_RELATIVE);
    return {QDir::cleanPath(prefix),
            {QStringLiteral(PLOVERKIT_INSTALL_LIBDIR_RELATIVE) +
                 QStringLiteral("/ploverkit/libploverkit_app.so"),
             data + QStringLiteral("/applications/ploverkit.desktop"),
             data + QStringLiteral("/icons/hicolor/scalable/apps/ploverkit.svg"), kExecutable}};
}

std::optional<UpdateLayout> UpdateLayout::ofExecutable(const QString& executablePath) {
    const QString path = QDir::cleanPath(executablePath);
    // The leading separator limits the match to whole folder names. If kExecutable were
    // "bin/ploverkit", "/opt/pk/bin/ploverkit" would match, and chopping kExecutable's 13
    // characters plus the slash would leave "/opt/pk".
    if (!path.endsWith(u'/' + kExecutable))
        return std::nullopt;
    return forPrefix(path.chopped(kExecutable.size() + 1));
}

QString UpdateLayout::executablePath() const {
    return prefix + u'/' + kExecutable;
}

std::optional<QString> UpdateLayout::whyNotReplaceable() const {
    for (const QString& file : files) {
        const QFileInfo info(prefix + u'/' + file);
        // Files are checked in list order and the first problem found is returned. A missing file,
        // or one that is not a regular file, is reported as not installed.
        if (!info.isFile())
            return QStringLiteral("Ploverkit isn’t installed where updates can find it.");
        // Replacing a file needs its folder, not the file itself, to be writable.
        if (::access(QFile::encodeName(info.absolutePath()).constData(), W_OK | X_OK) != 0)
            return QStringLiteral("Ploverkit can’t update itself because you can’t change its "
                                  "installed files.");
    }
    if (::access(QFile::encodeName(prefix).constData(), W_OK | X_OK) != 0)
        return QStringLiteral("Ploverkit can’t update itself because you can’t change its "
                              "installed files.");
    return std::nullopt;
}

} // namespace ploverkit
