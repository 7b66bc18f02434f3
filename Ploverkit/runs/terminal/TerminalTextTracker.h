#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ploverkit {

// Follows the program's bytes the way libvterm 0.1.4's parser and state layer read them,
// for as much as the screen's shortcut for plain text needs to know: whether the parser is
// reading text (not inside an escape sequence, a CSI sequence or a string), whether a
// printable ASCII byte prints as itself (no line-drawing or national character set shifted
// in), whether left and right margins may be set and whether an SGR sequence may do more
// than set the pen; and for what the screen does beyond libvterm: the parameters of a mode
// change after the first, the character sets that go with a saved cursor, and the text of
// an OSC string. It mirrors libvterm's reading byte by byte, including its quirks: controls
// act inside sequences, ESC starts a new sequence even inside a string, CAN and SUB abandon
// one, and only the first parameter of a mode change counts.
class TerminalTextTracker {
public:
    // The parser would hand the next printable byte to the text decoder.
    bool isReadingText() const { return state_ == State::Text; }
    // Printable ASCII prints as itself: the character set shifted in is the default
    // (UTF-8) or US ASCII.
    bool asciiPrintsAsItself() const {
        return characterSets_.designations[static_cast<std::size_t>(characterSets_.shiftedIn)] ==
               kUsAscii;
    }
    // Left and right margins mode is on (cursor movement may stop at a margin).
    bool marginsModeOn() const { return marginsMode_; }
    // An SGR sequence would only set the pen. libvterm also keeps the cursor inside the
    // screen after every CSI sequence, which can move it only in origin mode (inside the
    // scroll region) or on a double-width line; so once a program has used either, this
    // says no until a full reset.
    bool sgrOnlySetsPen() const { return !originModeUsed_ && !doubleSizeLinesUsed_; }
    // A program has used origin mode, in which libvterm moves the cursor into the scroll
    // region on any cursor movement, also when a restored cursor stood outside it: the
    // shortcut's own movement along a row could move the cursor to another.
    bool originModeUsed() const { return originModeUsed_; }
    // A single shift (ESC N, ESC O) may still be waiting for the character it applies to.
    bool singleShiftMayBePending() const { return singleShift_; }
    // Printable ASCII was read as text: it took any single shift.
    void notePrintableText() { singleShift_ = false; }
    // The last byte restored a saved cursor position (ESC 8, CSI u, or leaving mode 1048 or
    // 1049), which libvterm does not keep inside a screen that has become smaller since.
    bool restoredCursor() const { return restoredCursor_; }
    // The last byte saved the cursor with its pen (ESC 7, CSI s, or entering mode 1048 or
    // 1049).
    bool savedCursor() const { return savedCursor_; }
    // The save or restore was CSI s or CSI u, which libvterm 0.1.4 does not read as one: the
    // screen has it do ESC 7 or ESC 8 instead, as xterm takes them for the same.
    bool cursorSaveLeftToScreen() const { return cursorSaveLeftToScreen_; }
    // The character sets designated to G0 to G3 (the final byte of their designation, one
    // libvterm knows) and the one shifted in. They are saved and restored with the cursor,
    // as in xterm; libvterm 0.1.4 keeps its own as they are, so after a restore the screen
    // designates these again.
    static constexpr unsigned char kUsAscii = 'B';
    struct CharacterSets {
        std::array<unsigned char, 4> designations{kUsAscii, kUsAscii, kUsAscii, kUsAscii};
        int shiftedIn = 0;
    };
    const CharacterSets& characterSets() const { return characterSets_; }

    // The arguments of the CSI sequence the last byte ended, as libvterm reads them, each
    // with whether a colon joins it to the next.
    struct Argument {
        std::int64_t value; // kMissingValue when left out
        bool joinedToNext;
    };
    static constexpr std::int64_t kMissingValue = -1;
    const Argument* arguments() const { return arguments_.data(); }
    int argumentCount() const { return argumentCount_; }
    // The last byte ended an SGR sequence (CSI ... m).
    bool endedSgr() const { return endedSgr_; }
    // The last byte ended a mode change (SM or RM, or DECSET or DECRST with its ?) that
    // libvterm 0.1.4 does not carry out whole: one with several parameters, of which it
    // reads the first only, or one that starts with mode 47, which it does not know. The
    // screen carries out the rest.
    struct ModeChange {
        bool isPrivate; // DECSET or DECRST
        bool set;       // h rather than l
    };
    bool endedPartlyReadModeChange() const { return endedModeChange_; }
    ModeChange modeChange() const { return modeChange_; }
    // The last byte ended an OSC string: how (BEL or ESC \), and its text.
    enum class StringEnd : std::uint8_t { None, Bell, StringTerminator };
    StringEnd endedOsc() const { return endedOsc_; }
    // The text of the OSC string being read or just ended, without its controls; empty
    // when longer than kMaxOscText.
    const std::string& oscText() const { return oscText_; }
    static constexpr std::size_t kMaxOscText = 4096;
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
        cursorSaveLeftToScreen_ = false;
        filledScreen_ = false;
        endedSgr_ = false;
        endedModeChange_ = false;
        endedOsc_ = StringEnd::None;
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
            endString(StringEnd::Bell);
            return;
        }
        if (c < 0x20) {
            control(c);
            return;
        }
        switch (state_) {
        case State::Text:
            return;
        case State::String:
            if (readingOsc_ && oscText_.size() < kMaxOscText + 1)
                oscText_ += static_cast<char>(c);
            return;
        case State::EscapeInString:
            if (c == 0x5C) { // ST
                endString(StringEnd::StringTerminator);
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
                Argument& argument = arguments_[static_cast<std::size_t>(argumentCount_ - 1)];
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

    static constexpr int kLeaderMax = 16;       // libvterm keeps 15 leader bytes
    static constexpr int kIntermediateMax = 16; // and 15 intermediate bytes
    static constexpr std::uint64_t kArgumentMask = 0x7FFFFFFFu;
    static constexpr std::uint64_t kMissing = 0x7FFFFFFFu;
    static constexpr int kArgumentMax = 16; // libvterm keeps 16 arguments
    static constexpr std::int64_t kValueCap = 0x7FFFFFFF;

    void control(unsigned char c) {
        if (c == 0x0E) // LS1
            characterSets_.shiftedIn = 1;
        else if (c == 0x0F) // LS0
            characterSets_.shiftedIn = 0;
    }

    void addIntermediate(unsigned char c) {
        if (intermediates_ < kIntermediateMax - 1) {
            if (intermediates_ == 0)
                firstIntermediate_ = c;
            ++intermediates_;
        }
    }

    void endString(StringEnd end) {
        state_ = State::Text;
        if (!readingOsc_)
            return;
        endedOsc_ = end;
        if (oscText_.size() > kMaxOscText)
            oscText_.clear();
    }

    void saveCursor() {
        savedCursor_ = true;
        savedCharacterSets_ = characterSets_;
    }
    void restoreCursor() {
        restoredCursor_ = true;
        characterSets_ = savedCharacterSets_;
    }

    void escapeByte(unsigned char c) {
        if (c == 0x50 || c == 0x5D) { // DCS, OSC
            state_ = State::String;
            readingOsc_ = c == 0x5D;
            oscText_.clear();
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
            // Designates a character set to G0...G3; sets libvterm doesn't know change
            // nothing.
            if (final == kUsAscii || final == '0' || final == 'A')
                characterSets_.designations[static_cast<std::size_t>(firstIntermediate_ - '(')] =
                    final;
            return;
        }
        if (intermediates_ != 0)
            return;
        if (final == 'n') // LS2
            characterSets_.shiftedIn = 2;
        else if (final == 'o') // LS3
            characterSets_.shiftedIn = 3;
        else if (final == '7') // DECSC
            saveCursor();
        else if (final == '8') // DECRC
            restoreCursor();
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
        if (intermediates_ != 0)
            return;
        if (leaders_ == 0 && ((final == 's' && !marginsMode_) || final == 'u')) {
            // SCOSC and SCORC; with left and right margins on, CSI s sets them (DECSLRM).
            final == 's' ? saveCursor() : restoreCursor();
            cursorSaveLeftToScreen_ = true;
            return;
        }
        // Set or reset modes: libvterm reads the first parameter only.
        const bool isPrivate = leaders_ == 1 && firstLeader_ == '?';
        if ((final != 'h' && final != 'l') || (leaders_ != 0 && !isPrivate))
            return;
        const std::uint64_t mode = firstArgument_ & kArgumentMask;
        if (argumentCount_ > 1 || (isPrivate && mode == 47)) {
            endedModeChange_ = true;
            modeChange_ = {isPrivate, final == 'h'};
        }
        if (!isPrivate)
            return;
        if (mode == 69)
            marginsMode_ = final == 'h';
        else if (mode == 6 && final == 'h')
            originModeUsed_ = true;
        else if (mode == 1048 || mode == 1049)
            final == 'h' ? saveCursor() : restoreCursor();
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
    CharacterSets characterSets_;
    CharacterSets savedCharacterSets_;
    bool marginsMode_ = false;
    bool singleShift_ = false;
    bool originModeUsed_ = false;
    bool doubleSizeLinesUsed_ = false;
    bool restoredCursor_ = false;
    bool savedCursor_ = false;
    bool cursorSaveLeftToScreen_ = false;
    bool filledScreen_ = false;
    bool endedSgr_ = false;
    bool endedModeChange_ = false;
    ModeChange modeChange_{};
    bool readingOsc_ = false;
    StringEnd endedOsc_ = StringEnd::None;
    std::string oscText_;
    bool switchedColumnMode_ = false;
    bool erasedSavedLines_ = false;
    std::array<Argument, kArgumentMax> arguments_{};
    int argumentCount_ = 0;
};

} // namespace ploverkit
