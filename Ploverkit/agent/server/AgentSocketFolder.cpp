/*
 * Gets the socket's folder ready and takes the lock that lets only one process serve a socket
 * path. A folder that is missing is created with mode 0700. An existing folder is set to 0700 only
 * when it is the standard agent socket directory. The lock is an exclusive flock on a sibling
 * ".lock" file, held as long as the returned descriptor stays open.
 */
#include "Ploverkit/agent/server/AgentSocketFolder.h"

#include "Ploverkit/agent/transport/AgentSocketTransport.h"
#include "Ploverkit/base/FolderIdentity.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace ploverkit {

namespace {

bool isFolder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// mkdir -p with 0700 for every folder it creates.
Expected<void, AgentSocketError> createFolders(const std::string& socketPath,
                                               const std::string& folder) {
    // Calls mkdir on each prefix that ends before a '/', then on the whole path. For "/a/b" that
    // is "/a", then "/a/b". EEXIST is accepted at each step, so folders that are already there
    // pass.
    for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        const std::string prefix = folder.substr(0, end);
        if (!prefix.empty() && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return unexpected(AgentSocketError::inSocketFolder(socketPath, "mkdir", errno));
        if (end == std::string::npos)
            break;
    }
    // EEXIST also covers a file of that name, so the final check turns a non-folder into ENOTDIR.
    if (!isFolder(folder))
        return unexpected(AgentSocketError::inSocketFolder(socketPath, "mkdir", ENOTDIR));
    return {};
}

} // namespace

Expected<void, AgentSocketError> prepareAgentSocketFolder(const std::string& socketPath) {
    const std::string folder = containingFolder(socketPath);
    const bool existed = isFolder(folder);
    if (!existed) {
        if (auto created = createFolders(socketPath, folder); !created)
            return created;
    }
    // Folders the caller named and that already existed keep their mode. Only new ones, or the
    // standard directory, are narrowed to 0700.
    if (!existed || isSameFolder(folder, agentSocketDirectory()))
        (void)::chmod(folder.c_str(), 0700);
    return {};
}

Expected<UniqueFd, AgentSocketError> lockAgentSocketPath(const std::string& socketPath) {
    const std::string lockPath = socketPath + ".lock";
    // O_NOFOLLOW makes the open fail when the lock path is a symlink, and 0600 applies only when
    // the file is created.
    UniqueFd fd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd)
        return unexpected(AgentSocketError::inSocketFolder(socketPath, "open", errno));
    // The lock is non-blocking: EINTR retries, and EWOULDBLOCK means another holder has it,
    // reported as inUse.
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK)
            return unexpected(AgentSocketError::of(AgentSocketError::Kind::inUse));
        return unexpected(AgentSocketError::systemCall("flock", errno));
    }
    return fd;
}

} // namespace ploverkit
