#include "Ploverkit/model/AgentsFile.h"

#include "Ploverkit/base/UniqueFd.h"
#include "Ploverkit/model/AtomicFileWrite.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace ploverkit {

namespace {

// A file replaced by us gets the usual mode of a new text file, less the umask.
constexpr mode_t kNewFileMode = 0666;
constexpr const char* kFileName = "AGENTS.md";

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString cannotRead(int error) {
    return QStringLiteral("The file “AGENTS.md” couldn’t be read (%1).").arg(systemReason(error));
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* const end = p + bytes.size();
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (end - p < length)
            return false;
        if (p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i < length; ++i)
            if (p[i] < 0x80 || p[i] > 0xBF)
                return false;
        p += length;
    }
    return true;
}

// AGENTS.md of one folder as found on disk.
struct AgentsFileState {
    bool exists = false;
    QByteArray text;
    mode_t mode = 0;
};

struct ReadOutcome {
    std::optional<AgentsFileState> state;
    QString failure;
};

ReadOutcome failedRead(QString reason) {
    return {std::nullopt, std::move(reason)};
}

// Whether a link is read through to the file it names (to learn the section's state) or
// refused (before writing: a cloned project may link AGENTS.md to its package.json or to
// git's config, which the section would break).
enum class Links { follow, refuse };

UniqueFd openFolder(const QString& folderPath) {
    return UniqueFd(
        ::open(QFile::encodeName(folderPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

bool nameExists(int folderFd) {
    struct stat info {};
    return ::fstatat(folderFd, kFileName, &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// Reads AGENTS.md in `folderFd` when it is a regular file within the size limit that holds
// valid UTF-8.
ReadOutcome readAgentsFile(int folderFd, Links links) {
    // O_NONBLOCK so that a FIFO put in place cannot hang the main thread; the descriptor is
    // checked to be a regular file before anything is read.
    const int linkFlag = links == Links::refuse ? O_NOFOLLOW : 0;
    const UniqueFd fd(
        ::openat(folderFd, kFileName, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | linkFlag));
    if (!fd) {
        const int error = errno;
        if (error == ELOOP && links == Links::refuse)
            return failedRead(QStringLiteral(
                "“AGENTS.md” is a symbolic link, and Ploverkit writes only to a regular "
                "AGENTS.md, never to the file a link points to. Replace the link with a file of "
                "its own to add the section."));
        // A dangling link is no file to create.
        if (error == ENOENT && !nameExists(folderFd))
            return {AgentsFileState{}, {}};
        return failedRead(cannotRead(error));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return failedRead(cannotRead(errno));
    if (!S_ISREG(info.st_mode))
        return failedRead(QStringLiteral("“AGENTS.md” isn’t a regular file."));
    if (info.st_size > agentsFileSizeLimit)
        return failedRead(QStringLiteral("The file “AGENTS.md” is larger than 8 MiB."));

    QByteArray text;
    text.reserve(static_cast<qsizetype>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return failedRead(cannotRead(errno));
        }
        text.append(buffer, count);
        if (text.size() > agentsFileSizeLimit) // It grew while being read.
            return failedRead(QStringLiteral("The file “AGENTS.md” is larger than 8 MiB."));
    }
    if (!isValidUtf8(text))
        return failedRead(QStringLiteral("The file “AGENTS.md” isn’t valid UTF-8 text."));
    return {AgentsFileState{true, std::move(text), info.st_mode}, {}};
}

QString folderNotFound(int error) {
    return QStringLiteral("The project folder couldn’t be found (%1).").arg(systemReason(error));
}

} // namespace

AgentsSectionStatus agentsSectionStatus(const QString& folderPath) {
    const UniqueFd folder = openFolder(folderPath);
    if (!folder)
        return AgentsSectionStatus::missing;
    const ReadOutcome read = readAgentsFile(folder.get(), Links::follow);
    if (!read.state)
        return AgentsSectionStatus::missing;
    if (!read.state->exists)
        return AgentsSectionStatus::noFile;
    return agentsSectionStatusOfText(read.state->text);
}

std::optional<QString> writeAgentsSection(const QString& folderPath,
                                          const QString& commandLinePath) {
    // Everything below is relative to this one folder, so a folder swapped in meanwhile
    // can't redirect the write.
    const UniqueFd folder = openFolder(folderPath);
    if (!folder)
        return folderNotFound(errno);
    const ReadOutcome read = readAgentsFile(folder.get(), Links::refuse);
    if (!read.state)
        return read.failure;
    const AgentsFileState& file = *read.state;

    const std::optional<QByteArray> content =
        agentsFileContentWithSection(file.text, agentsSectionText(commandLinePath));
    if (!content)
        return std::nullopt; // Current, or a section this version must not touch.

    // Replacing the name, never writing through it: a link put in place since the read is
    // replaced itself, and what it points to stays as it was.
    const std::optional<mode_t> keptMode =
        file.exists ? std::optional<mode_t>(file.mode & 07777) : std::nullopt;
    if (const auto error =
            replaceFileAtomicallyIn(folder.get(), kFileName, *content, kNewFileMode, keptMode))
        return QStringLiteral("The file “AGENTS.md” couldn’t be saved (%1).")
            .arg(QString::fromStdString(error.message()));
    return std::nullopt;
}

QString agentsUpdateFailureMessage(const QString& reason) {
    return QStringLiteral("Ploverkit couldn’t update AGENTS.md: ") + reason;
}

} // namespace ploverkit
