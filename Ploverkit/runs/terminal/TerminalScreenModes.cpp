#include "Ploverkit/base/MainThread.h"
#include "Ploverkit/runs/terminal/TerminalColorQueries.h"
#include "Ploverkit/runs/terminal/TerminalScreen.h"

#include <string>
#include <vector>
#include <vterm.h>

// What the screen carries out of the program's mode changes, saved cursors and colour
// questions where libvterm 0.1.4 stops short of xterm: it reads only the first parameter of
// a mode change (so ncurses' ESC [ ? 1006 ; 1000 h left the mouse off), knows no mode 47,
// keeps its character sets when a cursor is restored, and answers no colour question. And
// the focus reports a program may ask for.

namespace ploverkit {

void TerminalScreen::carryOutModeChange() {
    // Feeding a change reads the tracker's arguments anew, so they are copied first.
    const TerminalTextTracker::ModeChange change = tracker_.modeChange();
    const std::vector<TerminalTextTracker::Argument> arguments(
        tracker_.arguments(), tracker_.arguments() + tracker_.argumentCount());
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::int64_t mode = arguments[i].value;
        // Left out, or a sub-parameter after a colon: no mode.
        if (mode == TerminalTextTracker::kMissingValue || (i > 0 && arguments[i - 1].joinedToNext))
            continue;
        if (change.isPrivate && mode == 47)
            mode = 1047; // the alternate screen, without the cursor
        else if (i == 0)
            continue; // libvterm has read it
        std::string sequence = change.isPrivate ? "\x1b[?" : "\x1b[";
        sequence += std::to_string(mode);
        sequence += change.set ? 'h' : 'l';
        feedParser(sequence.data(), sequence.size());
    }
}

void TerminalScreen::restoreCharacterSets() {
    const TerminalTextTracker::CharacterSets& sets = tracker_.characterSets();
    std::string sequence;
    for (std::size_t set = 0; set < sets.designations.size(); ++set) {
        sequence += '\x1b';
        sequence += static_cast<char>('(' + set);
        sequence += static_cast<char>(sets.designations[set]);
    }
    static constexpr const char* kShifts[] = {"\x0f", "\x0e", "\x1bn", "\x1bo"}; // LS0...LS3
    sequence += kShifts[sets.shiftedIn & 3];
    feedToParser(sequence.data(), sequence.size());
}

void TerminalScreen::answerColorQueries() {
    const std::string answers = TerminalColorQueries::answer(
        tracker_.oscText(), tracker_.endedOsc() == TerminalTextTracker::StringEnd::Bell,
        reverseVideo_);
    pendingInput_.append(answers.data(), static_cast<qsizetype>(answers.size()));
}

void TerminalScreen::reportFocus(bool focused) {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    VTermState* state = vterm_obtain_state(vt_.get());
    if (focused)
        vterm_state_focus_in(state);
    else
        vterm_state_focus_out(state);
    finishOperation();
}

} // namespace ploverkit
