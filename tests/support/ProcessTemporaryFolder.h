#pragma once

// A temporary folder of the test process's own, made the process's TMPDIR for as long as it
// lives and removed with all it holds when it ends. The tools the tests start write there and
// not into the machine's /tmp: Yarn 1 leaves a folder of shims behind for every `yarn run`.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>

namespace ploverkit::test {

class ProcessTemporaryFolder {
public:
    ProcessTemporaryFolder() {
        const char* parent = std::getenv("TMPDIR");
        std::string pattern = parent != nullptr && *parent != '\0' ? parent : "/tmp";
        pattern += "/pk-tests-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            return; // The tests then share the machine's temporary folder, as before.
        path_ = pattern;
        // Open to every user as /tmp is, for the tests that run a check as another user.
        ::chmod(path_.c_str(), 01777);
        setenv("TMPDIR", path_.c_str(), 1);
    }
    ~ProcessTemporaryFolder() {
        if (path_.empty())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ProcessTemporaryFolder(const ProcessTemporaryFolder&) = delete;
    ProcessTemporaryFolder& operator=(const ProcessTemporaryFolder&) = delete;

private:
    std::string path_;
};

} // namespace ploverkit::test
