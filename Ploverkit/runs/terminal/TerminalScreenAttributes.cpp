#include "Ploverkit/runs/terminal/TerminalScreen.h"

#include <algorithm>
#include <string_view>

// What the screen reads of the program's output that libvterm 0.1.4 drops: the faint,
// concealed and overlined attributes, and the 80/132-column switch.

namespace ploverkit {

namespace {

using Argument = TerminalTextTracker::Argument;
constexpr std::int64_t kMissing = TerminalTextTracker::kMissingValue;

// Where the arguments of the code at `at` end, as libvterm steps over them: a 38 or 48
// colour takes its palette and the palette's values along.
int lastArgumentOf(const Argument* arguments, int count, int at) {
    const std::int64_t code = arguments[at].value;
    if ((code != 38 && code != 48) || at + 1 >= count)
        return at;
    const std::int64_t palette = arguments[at + 1].value;
    const int rest = count - at - 2;
    int values = 0;
    if (palette == 2)
        values = std::min(rest, 3);
    else if (palette == 5)
        values = rest > 0 ? 1 : 0;
    return at + 1 + values;
}

} // namespace

bool TerminalScreen::sgrConcernsScreen() const {
    if (pen_.style.attributes & TerminalAttribute::ReadByScreen)
        return true;
    const Argument* arguments = tracker_.arguments();
    return std::any_of(
        arguments, arguments + tracker_.argumentCount(), [](const Argument& argument) {
            return argument.value == 2 || argument.value == 8 || argument.value == 53;
        });
}

void TerminalScreen::applyScreenSgr() {
    namespace A = TerminalAttribute;
    std::uint16_t& bits = pen_.style.attributes;
    auto set = [&bits](std::uint16_t flag, bool on) {
        bits =
            on ? static_cast<std::uint16_t>(bits | flag) : static_cast<std::uint16_t>(bits & ~flag);
    };
    const Argument* arguments = tracker_.arguments();
    const int count = tracker_.argumentCount();
    int at = 0;
    while (at < count) {
        switch (arguments[at].value) {
        case kMissing:
        case 0:
            set(A::ReadByScreen, false);
            break;
        case 2:
            set(A::Dim, true);
            break;
        case 22:
            set(A::Dim, false);
            break;
        case 8:
        case 28:
            set(A::Conceal, arguments[at].value == 8);
            break;
        case 53:
        case 55:
            set(A::Overline, arguments[at].value == 53);
            break;
        default:
            break;
        }
        // Past the code's own arguments and any joined to them by colons.
        at = lastArgumentOf(arguments, count, at);
        bool joined = false;
        do {
            joined = arguments[at].joinedToNext;
            ++at;
        } while (joined && at < count);
    }
}

void TerminalScreen::clearForColumnSwitch() {
    static constexpr std::string_view kClear = "\x1b[r\x1b[H\x1b[2J";
    feedToParser(kClear.data(), kClear.size());
}

} // namespace ploverkit
