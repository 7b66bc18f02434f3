/*
 * Makes the private staging folder and moves staged files over the installed ones.
 * installStagedUpdate walks layout.files in order: for each file it keeps a hard link to the old
 * file under staging/.previous, renames the new file into place, and records the pair. When any
 * step fails, rollBack undoes the recorded pairs, newest first.
 */
#include "Ploverkit/interface/updater/UpdateInstaller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace ploverkit {

namespace {

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// std::rename replaces an existing target in one step, so the installed path never names a partly
// written file.
bool renamePath(const QString& from, const QString& to) {
    return std::rename(encoded(from).constData(), encoded(to).constData()) == 0;
}

} // namespace

UpdateStagingFolder::UpdateStagingFolder(const QString& prefix) {
    // mkdtemp fills in the six X characters and creates the folder for its owner only; the leading
    // dot hides it from listings.
    QByteArray pattern = encoded(prefix + QStringLiteral("/.ploverkit-update-XXXXXX"));
    // On failure path_ stays empty, which path() reports and the destructor skips.
    if (::mkdtemp(pattern.data()))
        path_ = QFile::decodeName(pattern);
}

UpdateStagingFolder::~UpdateStagingFolder() {
    if (!path_.isEmpty())
        QDir(path_).removeRecursively();
}

std::optional<QString> installStagedUpdate(const QString& staging, const UpdateLayout& layout) {
    const QString failed =
        QStringLiteral("Ploverkit couldn’t replace its installed files, so nothing changed.");
    const QString previous = staging + QStringLiteral("/.previous");
    if (!QDir().mkpath(previous))
        return failed;

    // What was replaced so far, to put back when a later rename fails.
    struct Replaced {
        QString target;
        QString backup; // empty when there was no file before
    };
    QList<Replaced> replaced;
    // Newest first: moves each backup name back over its new file, or unlinks a file that had no
    // predecessor.
    const auto rollBack = [&] {
        for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) {
            if (it->backup.isEmpty())
                ::unlink(encoded(it->target).constData());
            else
                renamePath(it->backup, it->target);
        }
    };

    for (qsizetype i = 0; i < layout.files.size(); ++i) {
        const QString target = layout.prefix + u'/' + layout.files[i];
        if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
            rollBack();
            return failed;
        }
        // A second name for the old file, so it can come back.
        QString backup = previous + u'/' + QString::number(i);
        // A hard link rather than a copy: the old data stays reachable under the backup name after
        // the rename replaces the target.
        if (::link(encoded(target).constData(), encoded(backup).constData()) != 0) {
            // A missing target is a file that is new with this version; any other link failure
            // stops the install.
            if (QFileInfo::exists(target)) {
                rollBack();
                return failed;
            }
            backup.clear();
        }
        // A failed rename leaves this target untouched, so only the earlier entries need undoing.
        if (!renamePath(staging + u'/' + layout.files[i], target)) {
            rollBack();
            return failed;
        }
        replaced.append({target, backup});
    }
    return std::nullopt;
}

} // namespace ploverkit
