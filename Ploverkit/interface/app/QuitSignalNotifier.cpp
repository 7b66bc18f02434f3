/*
 * Turns quit signals into an event-loop signal. The handler writes one byte into a non-blocking
 * pipe, a QSocketNotifier on the read end calls drain, and drain empties the pipe and emits
 * quitRequested. The handler finds the write end in a file-scope variable. The destructor restores
 * default handling, then clears and closes that end.
 */
#include "Ploverkit/interface/app/QuitSignalNotifier.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace ploverkit {

namespace {

// Written from the signal handler; -1 while no notifier exists.
volatile sig_atomic_t signalWriteEnd = -1;

constexpr int kQuitSignals[] = {SIGTERM, SIGHUP, SIGINT};

extern "C" void forwardQuitSignal(int) {
    // A handler can interrupt code that is about to read errno, so a failed write must not change
    // it.
    const int savedErrno = errno;
    const int fd = signalWriteEnd;
    if (fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

QuitSignalNotifier::QuitSignalNotifier(QObject* parent)
    : QObject(parent) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readEnd_.reset(ends[0]);
    signalWriteEnd = ends[1];

    notifier_ = std::make_unique<QSocketNotifier>(readEnd_.get(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &QuitSignalNotifier::drain);

    struct sigaction action {};
    action.sa_handler = forwardQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : kQuitSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

QuitSignalNotifier::~QuitSignalNotifier() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : kQuitSignals)
        ::sigaction(signalNumber, &action, nullptr);
    const int writeEnd = signalWriteEnd;
    signalWriteEnd = -1;
    if (writeEnd >= 0)
        ::close(writeEnd);
}

void QuitSignalNotifier::drain() {
    char buffer[64];
    bool received = false;
    // The non-blocking read fails once the pipe is empty, so several queued signals give one
    // emission.
    while (::read(readEnd_.get(), buffer, sizeof buffer) > 0)
        received = true;
    if (received)
        Q_EMIT quitRequested();
}

} // namespace ploverkit
