// Replays kept inputs through a fuzz target's entry point without libFuzzer, so that the
// usual build and test run check every crash and hang the fuzzers ever found. Arguments:
// the inputs folder and the prefix of the names of this target's inputs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Far above what any kept input takes; an input that runs longer hangs.
constexpr unsigned kSecondsPerInput = 60;

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <inputs folder> <name prefix>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const std::string prefix = argv[2];
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().filename().string().starts_with(prefix))
            inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
    // A replay without inputs checks nothing; a renamed or lost input must not pass.
    if (inputs.empty()) {
        std::fprintf(stderr, "no inputs named %s* in %s\n", prefix.c_str(), folder.c_str());
        return 1;
    }
    for (const std::filesystem::path& input : inputs) {
        std::ifstream file(input, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(file),
                                      std::istreambuf_iterator<char>()};
        std::printf("%s (%zu bytes)\n", input.filename().c_str(), bytes.size());
        std::fflush(stdout);
        ::alarm(kSecondsPerInput); // the default action ends the process
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ::alarm(0);
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    return 0;
}
