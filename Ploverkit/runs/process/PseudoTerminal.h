#pragma once

#include "Ploverkit/base/UniqueFd.h"

#include <cstdint>

namespace ploverkit {

// A fresh pseudo-terminal pair. The master is non-blocking, so neither reading nor writing
// it can hold a thread up; the slave is what the child gets as its standard streams. Both
// are close-on-exec from the moment they exist.
struct PseudoTerminal {
    UniqueFd master;
    UniqueFd slave;
};

// Opens a pair with the given window size and the system's default terminal settings.
// Returns 0, or the error number of the step that failed.
int openPseudoTerminal(std::uint16_t columns, std::uint16_t rows, PseudoTerminal& terminal);

// Sets the window size on a master descriptor. Returns 0 or an error number.
int setTerminalWindowSize(int master, std::uint16_t columns, std::uint16_t rows);

} // namespace ploverkit
