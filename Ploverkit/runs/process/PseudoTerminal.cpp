#include "Ploverkit/runs/process/PseudoTerminal.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>

namespace ploverkit {

namespace {

constexpr int kSlaveFlags = O_RDWR | O_NOCTTY | O_CLOEXEC;

UniqueFd openSlave(int master) {
    // Asking the master for its peer avoids a path lookup that another process could race.
    UniqueFd slave(::ioctl(master, TIOCGPTPEER, kSlaveFlags));
    if (slave || (errno != EINVAL && errno != ENOTTY))
        return slave;
    std::array<char, 128> name{};
    if (::ptsname_r(master, name.data(), name.size()) != 0)
        return UniqueFd();
    return UniqueFd(::open(name.data(), kSlaveFlags));
}

// An app started with its standard streams closed would get the pair on 0, 1 or 2, where
// the child's own duplicates would land on them and the closing of the originals would then
// take the child's streams away. Moving them up keeps the two apart.
int keepAboveStandardStreams(UniqueFd& descriptor) {
    if (descriptor.get() > 2)
        return 0;
    UniqueFd moved(::fcntl(descriptor.get(), F_DUPFD_CLOEXEC, 3));
    if (!moved)
        return errno;
    descriptor = std::move(moved);
    return 0;
}

} // namespace

int setTerminalWindowSize(int master, std::uint16_t columns, std::uint16_t rows) {
    winsize size{};
    size.ws_col = columns;
    size.ws_row = rows;
    return ::ioctl(master, TIOCSWINSZ, &size) == 0 ? 0 : errno;
}

int openPseudoTerminal(std::uint16_t columns, std::uint16_t rows, PseudoTerminal& terminal) {
    UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!master)
        return errno;
    if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0)
        return errno;
    UniqueFd slave = openSlave(master.get());
    if (!slave)
        return errno;
    if (const int error = keepAboveStandardStreams(master))
        return error;
    if (const int error = keepAboveStandardStreams(slave))
        return error;
    if (const int error = setTerminalWindowSize(master.get(), columns, rows))
        return error;
    terminal.master = std::move(master);
    terminal.slave = std::move(slave);
    return 0;
}

} // namespace ploverkit
