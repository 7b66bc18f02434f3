#pragma once

// The coloured build-tool text colour_stream writes, so that a benchmark knows what a run
// of it must have shown.
#include <string>

namespace ploverkit::bench {

// One line: an SGR sequence every few words, ended by CR LF.
inline std::string colouredLine(unsigned index) {
    static const char* const colours[] = {"31", "32", "33", "34", "35", "36", "1;32", "90"};
    const std::string n = std::to_string(index);
    return std::string("\x1b[") + colours[index % 8] + "m\xE2\x9C\x93\x1b[0m compiled " +
           "\x1b[1msrc/components/widget" + n + ".tsx\x1b[0m in \x1b[33m" +
           std::to_string(index % 97) + " ms\x1b[0m, size \x1b[36m4." + std::to_string(index % 10) +
           " kB\x1b[0m \x1b[2m(cached)\x1b[0m\r\n";
}

// The first `amount` bytes of the lines one after another: what `colour_stream single` and
// `colour_stream bytes` write.
inline std::string colouredBytes(std::size_t amount) {
    std::string bytes;
    bytes.reserve(amount + 256);
    for (unsigned index = 0; bytes.size() < amount; ++index)
        bytes += colouredLine(index);
    bytes.resize(amount);
    return bytes;
}

} // namespace ploverkit::bench
