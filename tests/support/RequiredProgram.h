#pragma once

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace ploverkit::test {

// Whether `program` is an executable on this process's PATH, which the runs a test starts
// inherit. A test that runs a program set-up installs checks it first, so a machine that
// lacks it fails at once with the program's name rather than after a wait for output that
// never comes.
inline ::testing::AssertionResult programInstalled(std::string_view program) {
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "";
    while (true) {
        const std::size_t colon = folders.find(':');
        std::string folder(folders.substr(0, colon));
        if (folder.empty())
            folder = ".";
        const std::string candidate = folder + '/' + std::string(program);
        if (::access(candidate.c_str(), X_OK) == 0)
            return ::testing::AssertionSuccess();
        if (colon == std::string_view::npos)
            break;
        folders.remove_prefix(colon + 1);
    }
    return ::testing::AssertionFailure()
           << "This test runs “" << program << "”, which isn’t installed on this machine: "
           << "scripts/setup --for test installs it.";
}

} // namespace ploverkit::test
