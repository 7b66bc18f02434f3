/*
 * Implements whole-file replacement and folder creation with POSIX calls on locally encoded paths,
 * reporting errno as std::error_code. replaceFileAtomically opens the containing folder once and
 * hands its descriptor on. Every later step then works relative to that descriptor: create a
 * uniquely named hidden temporary, write the bytes, optionally set the mode, sync, close, rename
 * over the name and sync the folder. makeFolders creates missing ancestors recursively, parents
 * before children.
 */
#include "Ploverkit/model/AtomicFileWrite.h"

#include "Ploverkit/base/DescriptorTransfer.h"
#include "Ploverkit/base/FolderIdentity.h"
#include "Ploverkit/base/UniqueFd.h"

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ploverkit {

namespace {

std::error_code lastError() {
    return {errno, std::generic_category()};
}

std::string encodedPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The text after the last slash, or the whole path when there is none: "/a/b/c.json" gives
// "c.json".
std::string fileName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates a new temporary file beside `name` in `folderFd` whose name no one else uses.
UniqueFd createTemporaryFile(int folderFd, const std::string& name, mode_t createMode,
                             std::string& temporary) {
    // Tries up to 100 random names, such as ".c.json.tmp-12345". Only a name collision (EEXIST)
    // retries; any other failure returns at once, with errno left set for the caller.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const quint64 suffix = QRandomGenerator::global()->generate64();
        temporary = "." + name + ".tmp-" + std::to_string(suffix);
        UniqueFd fd(::openat(folderFd, temporary.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, createMode));
        if (fd || errno != EEXIST)
            return fd;
    }
    // After 100 collisions errno is set, so the caller's lastError() reports the collision.
    errno = EEXIST;
    return UniqueFd();
}

} // namespace

std::error_code replaceFileAtomically(const QString& path, QByteArrayView bytes, mode_t createMode,
                                      std::optional<mode_t> exactMode) {
    const std::string target = encodedPath(path);
    const UniqueFd folder(
        ::open(containingFolder(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        return lastError();
    return replaceFileAtomicallyIn(folder.get(), fileName(target), bytes, createMode, exactMode);
}

std::error_code replaceFileAtomicallyIn(int folderFd, const std::string& name, QByteArrayView bytes,
                                        mode_t createMode, std::optional<mode_t> exactMode) {
    std::string temporary;
    UniqueFd fd = createTemporaryFile(folderFd, name, createMode, temporary);
    if (!fd)
        return lastError();

    // Every failure up to the rename removes the temporary. After the rename the temporary is the
    // target itself, so a failed folder sync returns without removing anything.
    const auto fail = [&](std::error_code error) {
        ::unlinkat(folderFd, temporary.c_str(), 0);
        return error;
    };
    if (const auto error =
            writeAll(fd.get(), std::string_view(bytes.data(), std::size_t(bytes.size()))))
        return fail(error);
    // The mask keeps only the permission, setuid, setgid and sticky bits.
    if (exactMode && ::fchmod(fd.get(), *exactMode & 07777) != 0)
        return fail(lastError());
    if (::fsync(fd.get()) != 0)
        return fail(lastError());
    // release() hands the descriptor over, so UniqueFd does not close it a second time, and the
    // result of close is checked as a step of its own.
    if (::close(fd.release()) != 0)
        return fail(lastError());
    if (::renameat(folderFd, temporary.c_str(), folderFd, name.c_str()) != 0)
        return fail(lastError());
    if (::fsync(folderFd) != 0)
        return lastError();
    return {};
}

// Trailing slashes are stripped first, so "/a/b/" becomes "/a/b", while a lone "/" is kept. The
// function recurses into the parent only while the folder is missing, and stops when
// containingFolder returns the path itself. EEXIST from mkdir is accepted, so a folder created
// meanwhile by another process is no error.
std::error_code makeFolders(const QString& folder, mode_t mode) {
    std::string path = encodedPath(folder);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? std::error_code()
                                     : std::make_error_code(std::errc::not_a_directory);
    if (errno != ENOENT)
        return lastError();
    const std::string parent = containingFolder(path);
    if (parent != path) {
        if (const auto error = makeFolders(QFile::decodeName(parent.c_str()), mode))
            return error;
    }
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
        return lastError();
    return {};
}

} // namespace ploverkit
