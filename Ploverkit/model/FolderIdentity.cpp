#include "Ploverkit/model/FolderIdentity.h"

#include <QDir>
#include <QFile>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace ploverkit {
namespace {

std::optional<QString> resolvedPath(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(encoded.constData(), nullptr),
                                                         &std::free);
    if (!resolved)
        return std::nullopt;
    return QFile::decodeName(resolved.get());
}

struct FileIdentity {
    dev_t device;
    ino_t inode;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

std::optional<FileIdentity> fileIdentity(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

} // namespace

QString standardizedFolderPath(const QString& path) {
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path
                                                      : QDir::current().absoluteFilePath(path));
}

bool isSameFolder(const QString& a, const QString& b) {
    const QString first = standardizedFolderPath(a);
    const QString second = standardizedFolderPath(b);
    if (first == second)
        return true;
    const auto firstResolved = resolvedPath(first);
    const auto secondResolved = resolvedPath(second);
    if (firstResolved && secondResolved && *firstResolved == *secondResolved)
        return true;
    const auto firstIdentity = fileIdentity(first);
    const auto secondIdentity = fileIdentity(second);
    return firstIdentity && secondIdentity && *firstIdentity == *secondIdentity;
}

} // namespace ploverkit
