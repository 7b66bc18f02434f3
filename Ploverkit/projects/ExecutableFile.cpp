#include "Ploverkit/projects/ExecutableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ploverkit {

bool isExecutableFile(const QString& path) {
    if (path.isEmpty())
        return false;
    const QByteArray nativePath = path.toLocal8Bit();
    struct stat status {};
    if (::stat(nativePath.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    // The effective ids decide what exec may run, as they do for the kernel.
    return ::faccessat(AT_FDCWD, nativePath.constData(), X_OK, AT_EACCESS) == 0;
}

} // namespace ploverkit
