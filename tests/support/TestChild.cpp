// A small child program for process tests. Its arguments are steps run in order:
//   print TEXT        write TEXT and a newline to standard output
//   ignore SIGNAL     ignore INT, TERM, HUP or QUIT
//   ids               print "pid=P pgid=G sid=S"
//   fds               print "fds=0,1,2" listing the open descriptors
//   tty               print "tty=ok" when /dev/tty opens, else "tty=none"
//   echo              copy standard input to standard output until end of input
//   readline          read one line from standard input and print "got=LINE"
//   raw               put the terminal on standard input into raw mode
//   fg                print "fg=G", the terminal's foreground process group
//   touch PATH        create the file PATH
//   take N            copy exactly N bytes from standard input to standard output
//   sleep SECONDS     sleep (fractions allowed)
//   exit N            exit with status N
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iostream>
#include <signal.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

int signalNamed(const std::string& name) {
    if (name == "INT")
        return SIGINT;
    if (name == "TERM")
        return SIGTERM;
    if (name == "HUP")
        return SIGHUP;
    if (name == "QUIT")
        return SIGQUIT;
    return 0;
}

void printOpenDescriptors() {
    std::vector<int> fds;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        const int own = ::dirfd(dir);
        while (dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            const int fd = std::atoi(entry->d_name);
            if (fd != own)
                fds.push_back(fd);
        }
        ::closedir(dir);
    }
    std::string text = "fds=";
    for (size_t i = 0; i < fds.size(); ++i)
        text += (i ? "," : "") + std::to_string(fds[i]);
    std::cout << text << std::endl;
}

} // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(true);
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        if (step == "print") {
            std::cout << value << std::endl;
            ++i;
        } else if (step == "ignore") {
            ::signal(signalNamed(value), SIG_IGN);
            ++i;
        } else if (step == "ids") {
            std::cout << "pid=" << ::getpid() << " pgid=" << ::getpgrp() << " sid=" << ::getsid(0)
                      << std::endl;
        } else if (step == "fds") {
            printOpenDescriptors();
        } else if (step == "tty") {
            const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY);
            std::cout << (fd >= 0 ? "tty=ok" : "tty=none") << std::endl;
            if (fd >= 0)
                ::close(fd);
        } else if (step == "echo") {
            char buffer[4096];
            ssize_t n;
            while ((n = ::read(0, buffer, sizeof buffer)) > 0)
                if (::write(1, buffer, static_cast<size_t>(n)) != n)
                    return 1;
        } else if (step == "readline") {
            std::string line;
            std::getline(std::cin, line);
            std::cout << "got=" << line << std::endl;
        } else if (step == "raw") {
            termios settings{};
            if (::tcgetattr(0, &settings) == 0) {
                ::cfmakeraw(&settings);
                ::tcsetattr(0, TCSANOW, &settings);
            }
        } else if (step == "fg") {
            std::cout << "fg=" << ::tcgetpgrp(0) << std::endl;
        } else if (step == "touch") {
            const int fd = ::open(value, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0)
                ::close(fd);
            ++i;
        } else if (step == "take") {
            long remaining = std::atol(value);
            char buffer[4096];
            while (remaining > 0) {
                const ssize_t n = ::read(0, buffer, std::min<long>(remaining, sizeof buffer));
                if (n <= 0)
                    return 1;
                if (::write(1, buffer, static_cast<size_t>(n)) != n)
                    return 1;
                remaining -= n;
            }
            ++i;
        } else if (step == "sleep") {
            std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(value)));
            ++i;
        } else if (step == "exit") {
            std::cout.flush();
            return std::atoi(value);
        } else {
            std::cerr << "test child: unknown step " << step << std::endl;
            return 99;
        }
    }
    return 0;
}
