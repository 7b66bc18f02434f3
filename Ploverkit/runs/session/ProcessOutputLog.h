#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ploverkit {

// The plain-text log of one run's output: escape sequences removed, CR and CR LF turned
// into LF, UTF-8 decoded across chunk boundaries, and capped in size. Every byte of the
// text has an absolute offset that survives trimming and resets, so a reader can remember
// the end offset and later ask for everything written after it. Offsets never decrease.
//
// A value type used on the main thread; readers may take a copy.
class ProcessOutputLog {
public:
    enum class EscapeState : std::uint8_t { normal, escape, csi, osc, oscEscape, skipOne };

    // The text is trimmed when it grows past this many UTF-8 bytes...
    static constexpr std::size_t kTrimThreshold = 262'144;
    // ...down to at most this many, starting at a character boundary.
    static constexpr std::size_t kKeptAfterTrim = 131'072;

    // Filters, decodes and appends a chunk of raw output bytes.
    void append(std::string_view chunk);

    // Empties the log and the filter and decoder state; the offsets keep running, so the
    // end offset stays where it was.
    void reset();

    // The text after the absolute `offset`: all of it when the offset lies before the kept
    // text, nothing when it is at or past the end. An offset inside a character (or inside
    // a letter with its combining marks) starts at the next character.
    std::string outputSince(std::int64_t offset) const;

    // The kept text, valid UTF-8.
    const std::string& text() const { return text_; }
    // Number of UTF-8 bytes dropped by trimming or resets before `text()`.
    std::int64_t startOffset() const { return startOffset_; }
    // The offset just after the last byte of `text()`.
    std::int64_t endOffset() const { return startOffset_ + std::int64_t(text_.size()); }

    EscapeState escapeState() const { return escapeState_; }
    bool lastWasCR() const { return lastWasCR_; }
    // Filtered bytes that wait for the rest of a character (or for more bytes after an
    // invalid one).
    const std::string& undecodedBytes() const { return undecodedBytes_; }

private:
    char* filterInto(std::string_view chunk, char* out);
    void decodeAppendedBytes(std::size_t decodedEnd);
    void trimIfNeeded();

    EscapeState escapeState_ = EscapeState::normal;
    bool lastWasCR_ = false;
    std::string undecodedBytes_;
    std::string text_;
    std::int64_t startOffset_ = 0;
};

} // namespace ploverkit
