#include "Ploverkit/model/AgentsFile.h"

#include "Ploverkit/base/UniqueFd.h"
#include "Ploverkit/model/AtomicFileWrite.h"

#include <QFile>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace ploverkit {

namespace {

// A file replaced by us gets the usual mode of a new text file, less the umask.
constexpr mode_t kNewFileMode = 0666;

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

std::optional<std::string> realPath(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                               &std::free);
    if (!resolved)
        return std::nullopt;
    return std::string(resolved.get());
}

bool isInsideFolder(const std::string& path, const std::string& folder) {
    const std::string prefix = folder == "/" ? folder : folder + "/";
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

// AGENTS.md of one folder as found on disk.
struct AgentsFileState {
    bool exists = false;
    QByteArray text;
    std::string target; // The regular file to replace: the file itself or its link's target.
    mode_t mode = 0;
};

struct ReadOutcome {
    std::optional<AgentsFileState> state;
    QString failure;
};

ReadOutcome failedRead(QString reason) {
    return {std::nullopt, std::move(reason)};
}

// Reads AGENTS.md of `folder`, following links, when it is a regular file within the size
// limit that holds valid UTF-8.
ReadOutcome readAgentsFile(const QString& folder) {
    const std::string path = QFile::encodeName(folder).toStdString() + "/AGENTS.md";
    struct stat linkInfo {};
    if (::lstat(path.c_str(), &linkInfo) != 0) {
        if (errno == ENOENT)
            return {AgentsFileState{false, {}, path, 0}, {}};
        return failedRead(cannotRead(errno));
    }
    const std::optional<std::string> target =
        S_ISLNK(linkInfo.st_mode) ? realPath(path) : std::optional<std::string>(path);
    if (!target)
        return failedRead(cannotRead(errno));

    // O_NONBLOCK so that a FIFO put in place meanwhile cannot hang the main thread; the
    // descriptor is checked to be a regular file before anything is read.
    const UniqueFd fd(
        ::open(target->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!fd)
        return failedRead(cannotRead(errno));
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
    return {AgentsFileState{true, std::move(text), *target, info.st_mode}, {}};
}

} // namespace

AgentsSectionStatus agentsSectionStatus(const QString& folderPath) {
    const ReadOutcome read = readAgentsFile(folderPath);
    if (!read.state)
        return AgentsSectionStatus::missing;
    if (!read.state->exists)
        return AgentsSectionStatus::noFile;
    return agentsSectionStatusOfText(read.state->text);
}

std::optional<QString> writeAgentsSection(const QString& folderPath,
                                          const QString& commandLinePath) {
    const ReadOutcome read = readAgentsFile(folderPath);
    if (!read.state)
        return read.failure;
    const AgentsFileState& file = *read.state;

    const std::optional<QByteArray> content =
        agentsFileContentWithSection(file.text, agentsSectionText(commandLinePath));
    if (!content)
        return std::nullopt; // Current, or a section this version must not touch.

    // Only ever replace a file that belongs to the project: a link may point anywhere.
    const std::optional<std::string> folder = realPath(QFile::encodeName(folderPath).toStdString());
    if (!folder)
        return QStringLiteral("The project folder couldn’t be found (%1).")
            .arg(systemReason(errno));
    std::string target = file.target;
    if (!file.exists) {
        target = *folder + "/AGENTS.md";
    } else {
        const std::optional<std::string> resolvedTarget = realPath(file.target);
        if (!resolvedTarget)
            return cannotRead(errno);
        if (!isInsideFolder(*resolvedTarget, *folder))
            return QStringLiteral("“AGENTS.md” links to a file outside the project folder.");
        target = *resolvedTarget;
    }

    const std::optional<mode_t> keptMode =
        file.exists ? std::optional<mode_t>(file.mode & 07777) : std::nullopt;
    if (const auto error = replaceFileAtomically(QFile::decodeName(target.c_str()), *content,
                                                 kNewFileMode, keptMode))
        return QStringLiteral("The file “AGENTS.md” couldn’t be saved (%1).")
            .arg(QString::fromStdString(error.message()));
    return std::nullopt;
}

QString agentsUpdateFailureMessage(const QString& reason) {
    return QStringLiteral("Ploverkit couldn’t update AGENTS.md: ") + reason;
}

} // namespace ploverkit
