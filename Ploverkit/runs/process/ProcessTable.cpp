#include "Ploverkit/runs/process/ProcessTable.h"

#include "Ploverkit/base/ChildLaunch.h"
#include "Ploverkit/base/UniqueFd.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <signal.h>
#include <string>
#include <string_view>
#include <sys/syscall.h>
#include <unistd.h>

namespace ploverkit {

namespace {

// The fields of /proc/<pid>/stat after the command name, counted from the state (0).
constexpr int kParentField = 1;
constexpr int kSessionField = 3;
constexpr int kStartTimeField = 19;

template <typename Number> bool parseNumber(std::string_view text, Number& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// "pid (name) state parent group session ... start-time ...": the name may hold spaces and
// parentheses, so the fields are counted from its last closing parenthesis.
std::optional<ProcessEntry> parseStat(pid_t pid, std::string_view line) {
    const auto nameEnd = line.rfind(')');
    if (nameEnd == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = line.substr(nameEnd + 1);
    ProcessEntry entry;
    entry.pid = pid;
    for (int field = 0; field <= kStartTimeField; ++field) {
        const auto start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(start);
        const std::string_view value = rest.substr(0, rest.find(' '));
        rest.remove_prefix(value.size());
        bool parsed = true;
        if (field == 0)
            entry.state = value.empty() ? '?' : value.front();
        else if (field == kParentField)
            parsed = parseNumber(value, entry.parent);
        else if (field == kSessionField)
            parsed = parseNumber(value, entry.session);
        else if (field == kStartTimeField)
            parsed = parseNumber(value, entry.startTime);
        if (!parsed)
            return std::nullopt;
    }
    return entry;
}

std::optional<ProcessEntry> readEntryAt(int procFolder, pid_t pid) {
    const std::string path = std::to_string(pid) + "/stat";
    const UniqueFd file(::openat(procFolder, path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file)
        return std::nullopt;
    std::array<char, 1024> buffer;
    ssize_t count = 0;
    do {
        count = ::read(file.get(), buffer.data(), buffer.size());
    } while (count < 0 && errno == EINTR);
    if (count <= 0)
        return std::nullopt;
    return parseStat(pid, std::string_view(buffer.data(), static_cast<std::size_t>(count)));
}

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

} // namespace

std::vector<ProcessEntry> readProcessTable() {
    std::vector<ProcessEntry> table;
    const std::unique_ptr<DIR, DirectoryCloser> proc(::opendir("/proc"));
    if (!proc)
        return table;
    const int procFolder = ::dirfd(proc.get());
    while (const dirent* item = ::readdir(proc.get())) {
        pid_t pid = 0;
        if (!parseNumber(std::string_view(item->d_name), pid) || pid <= 0)
            continue;
        if (auto entry = readEntryAt(procFolder, pid))
            table.push_back(*entry);
    }
    return table;
}

std::optional<ProcessEntry> readProcessEntry(pid_t pid) {
    const UniqueFd proc(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!proc || pid <= 0)
        return std::nullopt;
    return readEntryAt(proc.get(), pid);
}

bool signalProcess(const ProcessIdentity& identity, int signal) {
    if (identity.pid <= 0)
        return false;
    // A process descriptor names the process that has the id when it is opened; the start
    // time read afterwards tells whether that is still the one meant. Once both agree, the
    // signal reaches that process or, should it have ended meanwhile, nobody.
    const UniqueFd handle = openProcessHandle(identity.pid);
    const int handleError = handle ? 0 : errno;
    if (handleError == ESRCH)
        return false;
    const auto entry = readProcessEntry(identity.pid);
    if (!entry || entry->startTime != identity.startTime)
        return false;
    if (handle)
        return ::syscall(SYS_pidfd_send_signal, handle.get(), signal, nullptr, 0) == 0;
    // Out of descriptors, say: the id is checked just before the signal instead.
    return ::kill(identity.pid, signal) == 0;
}

} // namespace ploverkit
