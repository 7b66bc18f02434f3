#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace ploverkit {

// Follows the program's bytes the way libvterm 0.1.4's parser and state layer read them,
// for as much as the screen's shortcut for plain text needs to know: whether the parser is
// reading text (not inside an escape sequence, a CSI sequence or a string), whether a
// printable ASCII byte prints as itself (no line-drawing or national character set shifted
// in), whether left and right margins may be set and whether an SGR sequence may do more
// than set the pen. It mirrors libvterm's reading byte by
// byte, including its quirks: controls act inside sequences, ESC starts a new sequence even
// inside a string, CAN and SUB abandon one, and only the first parameter of a mode change
// counts.
class TerminalTextTracker {
public:
    // The parser would hand the next printable byte to the text decoder.
    bool isReadingText() const { return state_ == State::Text; }
    // Printable ASCII prints as itself: the character set shifted in is the default
    // (UTF-8) or US ASCII.
    bool asciiPrintsAsItself() const { return sets_[locked_] == CharacterSet::Plain; }
    // Left and right margins mode is on (cursor movement may stop at a margin).
    bool marginsModeOn() const { return marginsMode_; }
    // An SGR sequence would only set the pen. libvterm also keeps the cursor inside the
    // screen after every CSI sequence, which can move it only in origin mode (inside the
    // scroll region) or on a double-width line; so once a program has used either, this
    // says no until a full reset.
    bool sgrOnlySetsPen() const { return !originModeUsed_ && !doubleSizeLinesUsed_; }
    // A single shift (ESC N, ESC O) may still be waiting for the character it applies to.
    bool singleShiftMayBePending() const { return singleShift_; }
    // Printable ASCII was read as text: it took any single shift.
    void notePrintableText() { singleShift_ = false; }
    // The last byte restored a saved cursor position (ESC 8, or leaving mode 1048 or 1049),
    // which libvterm does not keep inside a screen that has become smaller since.
    bool restoredCursor() const { return restoredCursor_; }
    // The last byte saved the cursor with its pen (ESC 7, or entering mode 1048 or 1049).
    bool savedCursor() const { return savedCursor_; }

    // The last byte ended an SGR sequence (CSI ... m): its arguments as libvterm reads them,
    // each with whether a colon joins it to the next.
    struct SgrArgument {
        std::int64_t value; // kMissingValue when left out
        bool joinedToNext;
    };
    static constexpr std::int64_t kMissingValue = -1;
    bool endedSgr() const { return endedSgr_; }
    const SgrArgument* sgrArguments() const { return arguments_.data(); }
    int sgrArgumentCount() const { return argumentCount_; }
    // The last byte switched between 80 and 132 columns (DECCOLM), which libvterm 0.1.4
    // ignores and which clears the screen in other terminals.
    bool switchedColumnMode() const { return switchedColumnMode_; }
    // The last byte ended an erase of the saved lines (ED or DECSED 3), which libvterm 0.1.4
    // ignores and which empties the scroll-back in xterm.
    bool erasedSavedLines() const { return erasedSavedLines_; }

    // The last byte filled the screen with a test pattern (DECALN, ESC # 8): libvterm put
    // glyphs that the program did not print.
    bool filledScreen() const { return filledScreen_; }
    // What libvterm would do with a final byte `b` read next: not read it as the end of a
    // sequence (it reads text, a string or an escape), end a sequence that is no repeat
    // (one with a leader or an intermediate byte), or repeat the last glyph. For a repeat,
    // the count it asks for (at least 1, saturating).
    enum class RepeatReading : std::uint8_t { NotASequence, OtherSequence, Repeat };
    RepeatReading readingOfRepeatFinal() const {
        switch (state_) {
        case State::CsiLeader:
            return leaders_ == 0 ? RepeatReading::Repeat : RepeatReading::OtherSequence;
        case State::CsiArguments:
        case State::CsiIntermediate:
            return leaders_ == 0 && intermediates_ == 0 ? RepeatReading::Repeat
                                                        : RepeatReading::OtherSequence;
        default:
            return RepeatReading::NotASequence;
        }
    }
    std::uint32_t repeatCount() const {
        if (state_ == State::CsiLeader)
            return 1; // no argument read yet
        const std::uint64_t count = firstArgument_ & kArgumentMask;
        return count == kMissing || count == 0 ? 1 : static_cast<std::uint32_t>(count);
    }

    // Reads one byte as libvterm would.
    void step(unsigned char c) {
        restoredCursor_ = false;
        savedCursor_ = false;
        filledScreen_ = false;
        endedSgr_ = false;
        switchedColumnMode_ = false;
        erasedSavedLines_ = false;
        if (c == 0x00 || c == 0x7F)
            return;
        if (c == 0x18 || c == 0x1A) { // CAN, SUB
            state_ = State::Text;
            return;
        }
        if (c == 0x1B) {
            intermediates_ = 0;
            state_ = state_ == State::String ? State::EscapeInString : State::Escape;
            return;
        }
        if (c == 0x07 && state_ == State::String) { // BEL ends a string
            state_ = State::Text;
            return;
        }
        if (c < 0x20) {
            control(c);
            return;
        }
        switch (state_) {
        case State::Text:
        case State::String:
            return;
        case State::EscapeInString:
            if (c == 0x5C) { // ST
                state_ = State::Text;
                return;
            }
            state_ = State::Escape;
            [[fallthrough]];
        case State::Escape:
            escapeByte(c);
            return;
        case State::CsiLeader:
            if (c >= 0x3C && c <= 0x3F) {
                if (leaders_ < kLeaderMax - 1) {
                    if (leaders_ == 0)
                        firstLeader_ = c;
                    ++leaders_;
                }
                return;
            }
            parameter_ = 0;
            firstArgument_ = kMissing;
            argumentCount_ = 1;
            arguments_[0] = {kMissingValue, false};
            state_ = State::CsiArguments;
            [[fallthrough]];
        case State::CsiArguments:
            if (c >= '0' && c <= '9') {
                if (parameter_ == 0) {
                    if (firstArgument_ == kMissing)
                        firstArgument_ = 0;
                    firstArgument_ = firstArgument_ * 10 + (c - '0');
                }
                SgrArgument& argument = arguments_[static_cast<std::size_t>(argumentCount_ - 1)];
                if (argument.value == kMissingValue)
                    argument.value = 0;
                argument.value = std::min<std::int64_t>(argument.value * 10 + (c - '0'), kValueCap);
                return;
            }
            if (c == ':' || c == ';') {
                ++parameter_;
                if (c == ':')
                    arguments_[static_cast<std::size_t>(argumentCount_ - 1)].joinedToNext = true;
                if (argumentCount_ < kArgumentMax)
                    arguments_[static_cast<std::size_t>(argumentCount_++)] = {kMissingValue, false};
                return;
            }
            intermediates_ = 0;
            state_ = State::CsiIntermediate;
            [[fallthrough]];
        case State::CsiIntermediate:
            if (c >= 0x20 && c <= 0x2F) {
                addIntermediate(c);
                return;
            }
            if (c >= 0x40 && c <= 0x7E)
                csi(static_cast<char>(c));
            state_ = State::Text;
            return;
        }
    }

private:
    enum class State : std::uint8_t {
        Text,
        Escape,
        CsiLeader,
        CsiArguments,
        CsiIntermediate,
        String,
        EscapeInString,
    };
    enum class CharacterSet : std::uint8_t { Plain, Mapped };

    static constexpr int kLeaderMax = 16;       // libvterm keeps 15 leader bytes
    static constexpr int kIntermediateMax = 16; // and 15 intermediate bytes
    static constexpr std::uint64_t kArgumentMask = 0x7FFFFFFFu;
    static constexpr std::uint64_t kMissing = 0x7FFFFFFFu;
    static constexpr int kArgumentMax = 16; // libvterm keeps 16 arguments
    static constexpr std::int64_t kValueCap = 0x7FFFFFFF;

    void control(unsigned char c) {
        if (c == 0x0E) // LS1
            locked_ = 1;
        else if (c == 0x0F) // LS0
            locked_ = 0;
    }

    void addIntermediate(unsigned char c) {
        if (intermediates_ < kIntermediateMax - 1) {
            if (intermediates_ == 0)
                firstIntermediate_ = c;
            ++intermediates_;
        }
    }

    void escapeByte(unsigned char c) {
        if (c == 0x50 || c == 0x5D) { // DCS, OSC
            state_ = State::String;
            return;
        }
        if (c == 0x5B) { // CSI
            leaders_ = 0;
            state_ = State::CsiLeader;
            return;
        }
        if (c >= 0x20 && c <= 0x2F) {
            addIntermediate(c);
            return;
        }
        if (intermediates_ == 0 && c >= 0x40 && c < 0x60) {
            // A C1 control written as ESC and a letter.
            if (c == 'N' || c == 'O') // SS2, SS3
                singleShift_ = true;
            state_ = State::Text;
            return;
        }
        if (c >= 0x30 && c < 0x7F) {
            escape(c);
            state_ = State::Text;
        }
        // Anything else is ignored and the sequence goes on.
    }

    void escape(unsigned char final) {
        if (intermediates_ == 1 && firstIntermediate_ == '#' && final == '8') {
            filledScreen_ = true;
            return;
        }
        if (intermediates_ == 1 && firstIntermediate_ == '#' &&
            (final == '3' || final == '4' || final == '6')) {
            doubleSizeLinesUsed_ = true;
            return;
        }
        if (intermediates_ == 1 && firstIntermediate_ >= '(' && firstIntermediate_ <= '+') {
            // Designates a character set to G0...G3; unknown sets change nothing.
            CharacterSet& set = sets_[static_cast<std::size_t>(firstIntermediate_ - '(')];
            if (final == 'B')
                set = CharacterSet::Plain;
            else if (final == '0' || final == 'A')
                set = CharacterSet::Mapped;
            return;
        }
        if (intermediates_ != 0)
            return;
        if (final == 'n') // LS2
            locked_ = 2;
        else if (final == 'o') // LS3
            locked_ = 3;
        else if (final == '7') // DECSC
            savedCursor_ = true;
        else if (final == '8') // DECRC
            restoredCursor_ = true;
        else if (final == 'c') // a full reset
            *this = TerminalTextTracker();
    }

    void csi(char final) {
        if (final == 'm' && leaders_ == 0 && intermediates_ == 0) {
            endedSgr_ = true;
            return;
        }
        if (final == 'J' && intermediates_ == 0 &&
            (leaders_ == 0 || (leaders_ == 1 && firstLeader_ == '?'))) {
            erasedSavedLines_ = (firstArgument_ & kArgumentMask) == 3;
            return;
        }
        // Set or reset a DEC private mode: only the first parameter is read.
        if (leaders_ != 1 || firstLeader_ != '?' || intermediates_ != 0)
            return;
        if (final != 'h' && final != 'l')
            return;
        const std::uint64_t mode = firstArgument_ & kArgumentMask;
        if (mode == 69)
            marginsMode_ = final == 'h';
        else if (mode == 6 && final == 'h')
            originModeUsed_ = true;
        else if (mode == 1048 || mode == 1049)
            (final == 'h' ? savedCursor_ : restoredCursor_) = true;
        else if (mode == 3)
            switchedColumnMode_ = true;
    }

    State state_ = State::Text;
    int leaders_ = 0;
    unsigned char firstLeader_ = 0;
    int intermediates_ = 0;
    unsigned char firstIntermediate_ = 0;
    int parameter_ = 0;
    std::uint64_t firstArgument_ = kMissing; // wraps on overflow, as libvterm's does
    std::array<CharacterSet, 4> sets_{};
    int locked_ = 0; // the set shifted in for bytes below 0x80
    bool marginsMode_ = false;
    bool singleShift_ = false;
    bool originModeUsed_ = false;
    bool doubleSizeLinesUsed_ = false;
    bool restoredCursor_ = false;
    bool savedCursor_ = false;
    bool filledScreen_ = false;
    bool endedSgr_ = false;
    bool switchedColumnMode_ = false;
    bool erasedSavedLines_ = false;
    std::array<SgrArgument, kArgumentMax> arguments_{};
    int argumentCount_ = 0;
};

} // namespace ploverkit
