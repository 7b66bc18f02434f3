#pragma once

#include <string>

namespace ploverkit {

// Why a child process could not be started or written to: the POSIX error number and one
// sentence for the person.
struct ProcessError {
    int code = 0;
    std::string description;
};

} // namespace ploverkit
