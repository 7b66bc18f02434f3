/*
 * Unpacks an update archive held in memory into a staging folder with libarchive, accepting only
 * the expected regular files and the folders that lead to them. safeRelativePath first normalises
 * each entry name. unpackUpdateArchive then checks the entry's type and name, creates each file
 * exclusively, and writes its data blocks at their offsets while keeping a running total against a
 * size cap. The first problem ends the pass with a sentence built by refused, and files already
 * written stay in staging.
 */
#include "Ploverkit/interface/updater/UpdateArchive.h"

#include "Ploverkit/base/DescriptorTransfer.h"
#include "Ploverkit/base/UniqueFd.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace ploverkit {

namespace {

// Nothing an install holds comes near this.
constexpr la_int64_t kUnpackedSizeLimit = 1024LL * 1024 * 1024;

// Lets unique_ptr free the libarchive reader on every return path, each early refusal included.
struct ArchiveFree {
    void operator()(archive* reader) const { archive_read_free(reader); }
};

// Every refusal shares this opening; callers supply the rest of the sentence, ending in a full
// stop.
QString refused(const QString& why) {
    return QStringLiteral("Ploverkit didn’t install the update because its archive ") + why;
}

// The entry's path without a leading "./" and trailing "/", or none when it is absolute or
// climbs with "..".
std::optional<QString> safeRelativePath(const char* raw) {
    // A null name from libarchive is treated like an unsafe one.
    if (!raw)
        return std::nullopt;
    QString path = QString::fromUtf8(raw);
    if (path.startsWith(u'/'))
        return std::nullopt;
    // Repeated prefixes go too, so "././bin/x/" becomes "bin/x" once the trailing slash is
    // chopped; "./" alone becomes empty, which the caller takes as the root folder.
    while (path.startsWith(QStringLiteral("./")))
        path.remove(0, 2);
    while (path.endsWith(u'/'))
        path.chop(1);
    // Checked after trimming, so any "." or ".." part that remains, as in "bin/../lib", rejects
    // the name.
    for (const QStringView part : QStringView(path).split(u'/'))
        if (part == u".." || part == u".")
            return std::nullopt;
    return path;
}

} // namespace

std::optional<QString> unpackUpdateArchive(const QByteArray& data, const QString& staging,
                                           const QStringList& expectedFiles) {
    // Every parent folder of an expected file is allowed: "lib/x/a.so" adds "lib" and "lib/x". A
    // path that begins with a slash adds none, because the loop needs slash > 0.
    QSet<QString> folders;
    for (const QString& file : expectedFiles)
        for (qsizetype slash = file.indexOf(u'/'); slash > 0; slash = file.indexOf(u'/', slash + 1))
            folders.insert(file.left(slash));

    const std::unique_ptr<archive, ArchiveFree> reader(archive_read_new());
    // All of libarchive's compression filters and formats are enabled, so the archive's format is
    // not fixed here.
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_all(reader.get());
    if (archive_read_open_memory(reader.get(), data.constData(), std::size_t(data.size())) !=
        ARCHIVE_OK)
        return refused(QStringLiteral("can’t be read."));

    // written catches a second entry with a name already unpacked; total sums the data of all
    // files for the size cap.
    QSet<QString> written;
    la_int64_t total = 0;
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK)
            return refused(QStringLiteral("is damaged."));
        const auto path = safeRelativePath(archive_entry_pathname(entry));
        if (!path)
            return refused(QStringLiteral("holds a path outside its folder."));
        if (path->isEmpty())
            continue; // the archive's root folder itself
        const mode_t type = archive_entry_filetype(entry);
        // Hard links and symbolic links are refused whatever file type the entry reports.
        if (archive_entry_hardlink(entry) || archive_entry_symlink(entry) || type == AE_IFLNK)
            return refused(QStringLiteral("holds a link."));
        // Folder entries create nothing themselves; each file's folders are made when the file is
        // written.
        if (type == AE_IFDIR) {
            if (!folders.contains(*path))
                return refused(QStringLiteral("holds an unexpected folder."));
            continue;
        }
        // Devices, fifos and other non-regular entries land here too, as does a name that is not
        // listed or was already written.
        if (type != AE_IFREG || !expectedFiles.contains(*path) || written.contains(*path))
            return refused(QStringLiteral("holds an unexpected file."));

        const QString target = staging + u'/' + *path;
        // A file may come without a folder entry for its parent, or before it, so the parent path
        // is made here.
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            return refused(QStringLiteral("can’t be unpacked."));
        // Only a path ending in "/ploverkit" or ".so" gets execute bits; every other file is made
        // 0644.
        const bool isProgram =
            path->endsWith(QStringLiteral("/ploverkit")) || path->endsWith(QStringLiteral(".so"));
        // O_EXCL with O_NOFOLLOW refuses an existing file or link at the target rather than
        // writing through it.
        const UniqueFd file(::open(QFile::encodeName(target).constData(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                   isProgram ? 0755 : 0644));
        if (!file)
            return refused(QStringLiteral("can’t be unpacked."));
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        for (;;) {
            const int read = archive_read_data_block(reader.get(), &block, &size, &offset);
            if (read == ARCHIVE_EOF)
                break;
            if (read != ARCHIVE_OK)
                return refused(QStringLiteral("is damaged."));
            // The cap counts bytes actually read across the whole archive, not the sizes headers
            // claim: a 600 MiB file followed by a 500 MiB file fails partway through the second.
            total += la_int64_t(size);
            if (total > kUnpackedSizeLimit)
                return refused(QStringLiteral("is too large."));
            // Seeking to each block's offset keeps holes in sparse entries in place; a nonzero
            // result from writeAll is treated as a failed write.
            if (::lseek(file.get(), offset, SEEK_SET) < 0 ||
                writeAll(file.get(), std::string_view(static_cast<const char*>(block), size)))
                return refused(QStringLiteral("can’t be unpacked."));
        }
        // Each file is flushed to disk before it counts as written.
        if (::fsync(file.get()) != 0)
            return refused(QStringLiteral("can’t be unpacked."));
        written.insert(*path);
    }
    // After the last entry, every expected file must have appeared; extra ones were already
    // refused.
    for (const QString& file : expectedFiles)
        if (!written.contains(file))
            return refused(QStringLiteral("is missing a file."));
    return std::nullopt;
}

} // namespace ploverkit
