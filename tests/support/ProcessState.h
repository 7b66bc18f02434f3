#pragma once

// Whether a process the test started, or watches, still runs, from /proc/<pid>/stat. Qt-free,
// so that the command-line tests can use it as well.
#include <fstream>
#include <string>
#include <sys/types.h>

namespace ploverkit::test {

// Alive and not a zombie: nobody in this sandbox may reap an orphan, so one that has ended
// may stay in the process table as a zombie. The state is the first field after the
// command's name, which is in parentheses and may itself hold spaces and parentheses.
inline bool isLiveProcess(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(file, line);
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

} // namespace ploverkit::test
