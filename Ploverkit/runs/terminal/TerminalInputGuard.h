#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace ploverkit {

// Shortens control sequences that carry more parameters than libvterm 0.1.4 has room
// for. Its parser keeps the parameters of a CSI sequence in a fixed array of 16 and
// writes every further one past the array's end, so a program printing ESC [ followed by
// sixteen or more separators would overwrite libvterm's memory. Parameters after the
// sixteenth are removed, as terminals ignore them; everything else passes untouched and
// in order, also across chunks. The guard follows libvterm's own reading of the bytes
// (checked against it: C1 bytes are text in UTF-8 mode, ESC starts a new sequence even
// inside a string, controls inside a sequence do not end it) and where unsure errs on the
// side of treating bytes as parameters.
class TerminalInputGuard {
public:
    static constexpr int kMaxSeparators = 15; // 16 parameters

    // Calls `pass(data, length)` for each run of `bytes` that may go to the parser. The
    // final byte of a sequence that may be a repeat (CSI ... b) is never passed: once
    // everything ahead of it has been, `endRepeat()` is called in its place. libvterm
    // 0.1.4 repeats its own saved glyph, and one of no width for ever, so the repeat must
    // never reach it; the caller ends the sequence in a way libvterm ignores and repeats
    // what it knows was printed.
    template <typename Pass, typename EndRepeat>
    void filter(std::string_view bytes, Pass&& pass, EndRepeat&& endRepeat) {
        const char* p = bytes.data();
        const char* const end = p + bytes.size();
        const char* run = p;
        while (p < end) {
            if (state_ == State::Ground) {
                const void* escape = std::memchr(p, 0x1B, static_cast<std::size_t>(end - p));
                if (!escape)
                    break;
                p = static_cast<const char*>(escape) + 1;
                state_ = State::Escape;
                continue;
            }
            const auto c = static_cast<unsigned char>(*p);
            if (state_ == State::Escape) {
                // libvterm reads ESC, then anything but a final byte (controls, intermediate
                // bytes, bytes from 0x80 up), then [ as the start of a CSI sequence.
                if (c == '[') {
                    state_ = State::Parameters;
                    separators_ = 0;
                    dropping_ = false;
                } else if ((c >= 0x30 && c <= 0x7E) || c == 0x18 || c == 0x1A) {
                    state_ = State::Ground;
                }
                ++p;
                continue;
            }
            // Inside the parameters of a CSI sequence.
            bool drop = false;
            if (c == ';' || c == ':') {
                dropping_ = ++separators_ > kMaxSeparators;
                drop = dropping_;
            } else if (c >= 0x30 && c <= 0x3F) {
                drop = dropping_;
            } else if (c == 0x1B) {
                state_ = State::Escape;
            } else if (c == 'b') {
                state_ = State::Ground;
                if (p > run)
                    pass(run, static_cast<std::size_t>(p - run));
                endRepeat();
                run = p + 1;
            } else if ((c >= 0x40 && c <= 0x7E) || c == 0x18 || c == 0x1A) {
                state_ = State::Ground; // the final byte, or the sequence was abandoned
            } else if (c >= 0x20 && c <= 0x2F) {
                dropping_ = false; // an intermediate byte
            }
            if (drop) {
                if (p > run)
                    pass(run, static_cast<std::size_t>(p - run));
                run = p + 1;
            }
            ++p;
        }
        if (end > run)
            pass(run, static_cast<std::size_t>(end - run));
    }

private:
    enum class State : std::uint8_t { Ground, Escape, Parameters };

    State state_ = State::Ground;
    int separators_ = 0;
    bool dropping_ = false;
};

} // namespace ploverkit
