#include "support/TestPaths.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string commandOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
}

} // namespace

// The command-line and MCP modes must start like a plain C++ program: the executable
// itself pulls in no Qt library; only the windowed mode opens the application library.
TEST(Executable, LinksNoQt) {
    const std::string libraries =
        commandOutput(std::string("ldd '") + ploverkit::test::kExecutable + "' 2>&1");
    ASSERT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("libQt6"), std::string::npos) << libraries;
}
