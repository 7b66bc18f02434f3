// Feeds arbitrary bytes to the run output log in arbitrary chunks, with resets in between,
// and checks what every reader relies on: offsets never go back, the text stays valid
// UTF-8 and within its cap, and reading from an offset agrees with the text. Where nothing
// was reset or trimmed, the text must read as it does after the same bytes in one chunk:
// how a program's writes happen to be split never changes what it printed.
#include "Ploverkit/runs/session/ProcessOutputLog.h"
#include "Ploverkit/runs/terminal/Utf8Carry.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ploverkit::ProcessOutputLog;
    ProcessOutputLog log;
    std::int64_t lastEnd = 0;
    std::size_t position = 0;
    std::string everything;
    bool splitOnly = true;
    while (position < size) {
        // One control byte chooses the next chunk's length, a reset, or one large chunk
        // made of the remaining input repeated, so that trimming is reached too.
        const std::uint8_t control = data[position++];
        const std::string textBefore = log.text();
        const std::int64_t startBefore = log.startOffset();
        const std::int64_t remembered = log.endOffset();

        if (control == 0xFF) {
            splitOnly = false;
            log.reset();
            require(log.text().empty() && log.endOffset() == remembered);
        } else if (control == 0xFE) {
            const std::string_view rest(reinterpret_cast<const char*>(data + position),
                                        size - position);
            if (!rest.empty()) {
                splitOnly = false;
                std::string large;
                while (large.size() < ProcessOutputLog::kTrimThreshold + 4'096)
                    large.append(rest);
                log.append(large);
            }
        } else {
            const std::size_t length = std::min<std::size_t>(control % 64 + 1, size - position);
            const std::string_view chunk(reinterpret_cast<const char*>(data + position), length);
            log.append(chunk);
            everything.append(chunk);
            position += length;
        }

        require(log.endOffset() >= lastEnd);
        require(log.startOffset() >= startBefore);
        require(log.text().size() <= ProcessOutputLog::kTrimThreshold);
        require(log.undecodedBytes().size() <= ploverkit::kMaxHeldUtf8Bytes);
        require(ploverkit::validUtf8PrefixLength(log.text()) == log.text().size());
        require(log.outputSince(log.endOffset()).empty());
        require(log.outputSince(log.startOffset()) == log.text());
        if (log.startOffset() == startBefore) {
            // No trim and no reset: the old text is a prefix, and a reader that remembered
            // the old end gets a suffix of what was added.
            require(log.text().compare(0, textBefore.size(), textBefore) == 0);
            const std::string since = log.outputSince(remembered);
            const std::string added = log.text().substr(textBefore.size());
            require(since.size() <= added.size());
            require(added.compare(added.size() - since.size(), since.size(), since) == 0);
        }
        lastEnd = log.endOffset();
    }
    if (splitOnly) {
        // Bytes still held may differ (a stray byte waits for company or is repaired at
        // once), so both are compared as they would read once the output ends.
        const auto finished = [](const ProcessOutputLog& fed) {
            std::string text = fed.text();
            ploverkit::appendRepairedUtf8(text, fed.undecodedBytes());
            return text;
        };
        ProcessOutputLog whole;
        whole.append(everything);
        require(finished(whole) == finished(log));
    }
    return 0;
}
