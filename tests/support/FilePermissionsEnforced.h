#pragma once

// While it lives, file permission bits bind the calling thread even when it runs as root:
// the thread's effective capabilities lose the override of read, write and search checks,
// and get it back at the end. Tests of what happens when a file can't be read or a folder
// can't be written use it, so that they run where CI runs, as root. Other threads keep
// their capabilities; the code under test must run on the calling thread.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ploverkit::test {

class FilePermissionsEnforced {
public:
    FilePermissionsEnforced() {
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            lowered[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
        restore_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~FilePermissionsEnforced() {
        if (restore_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    FilePermissionsEnforced(const FilePermissionsEnforced&) = delete;
    FilePermissionsEnforced& operator=(const FilePermissionsEnforced&) = delete;

private:
    // Process id 0: the calling thread.
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool restore_ = false;
};

} // namespace ploverkit::test
