/*
 * Builds AgentSocketError values through small factory functions, each filling only the fields its
 * kind uses, and turns a value into the text shown to the user. inSocketFolder sorts a failing
 * call on the socket's folder into one of two results. It gives an unusable-folder error, naming
 * the file that blocks the path when the error is ENOTDIR, or else a plain system error. message()
 * reads the fields that belong to each kind and asks the system for error text. For a copy that
 * ended at start, it prefers the missing-display text.
 */
#include "Ploverkit/agent/transport/AgentSocketError.h"

#include "Ploverkit/agent/transport/DisplayCheck.h"
#include "Ploverkit/base/FolderIdentity.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>

namespace ploverkit {

namespace {

// The returned text is copied into the std::string before buffer goes out of scope, so a result
// held in buffer is still valid at the copy.
std::string systemText(int number) {
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not be in `buffer`.
    return strerror_r(number, buffer, sizeof buffer);
}

// The first of `folder` and the folders above it, from the top, that exists but is no
// folder: the file that stands where a folder should.
std::optional<std::string> firstNonFolder(const std::string& folder) {
    // Walks the path prefix by prefix. For /a/b/c, the first slash searched is the one after /a,
    // so the prefixes are /a, then /a/b, then the whole path once find gives npos and substr takes
    // everything.
    for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        const std::string prefix = folder.substr(0, end);
        struct stat status {};
        // A prefix that doesn't exist, or that stat can't reach, is passed over; only an existing
        // non-folder stops the walk. An empty path yields an empty prefix and ends with no value.
        if (!prefix.empty() && ::stat(prefix.c_str(), &status) == 0 && !S_ISDIR(status.st_mode))
            return prefix;
        if (end == std::string::npos)
            return std::nullopt;
    }
}

} // namespace

AgentSocketError AgentSocketError::pathTooLongFor(std::string socketPath) {
    AgentSocketError error;
    error.kind = Kind::pathTooLong;
    error.path = std::move(socketPath);
    return error;
}

AgentSocketError AgentSocketError::systemCall(std::string callName, int number) {
    AgentSocketError error;
    error.kind = Kind::system;
    error.call = std::move(callName);
    error.errorNumber = number;
    return error;
}

AgentSocketError AgentSocketError::of(Kind kind) {
    AgentSocketError error;
    error.kind = kind;
    return error;
}

AgentSocketError AgentSocketError::cannotAcceptAgentsBecause(std::string reason) {
    AgentSocketError error;
    error.kind = Kind::cannotAcceptAgents;
    error.detail = std::move(reason);
    return error;
}

AgentSocketError AgentSocketError::inSocketFolder(const std::string& socketPath,
                                                  std::string callName, int number) {
    // Only these four errors point at the folder itself; any other number, such as ENOENT, stays a
    // system error under callName.
    if (number != ENOTDIR && number != EACCES && number != EPERM && number != EROFS)
        return systemCall(std::move(callName), number);
    AgentSocketError error;
    error.kind = Kind::unusableFolder;
    error.errorNumber = number;
    error.path = containingFolder(socketPath);
    if (number == ENOTDIR)
        error.path = firstNonFolder(error.path).value_or(error.path);
    return error;
}

std::string AgentSocketError::message() const {
    switch (kind) {
    case Kind::pathTooLong:
        return "The path for Ploverkit’s agent socket is too long: " + path;
    case Kind::system:
        return call + " failed: " + systemText(errorNumber);
    case Kind::unusableFolder:
        // ENOTDIR names the file standing in the folder's place; the other three folder errors say
        // the folder refuses the user.
        if (errorNumber == ENOTDIR)
            return "“" + path +
                   "” isn’t a folder, so Ploverkit can’t keep its agent socket in it. Move it "
                   "away, or set PLOVERKIT_AGENT_SOCKET to a path in another folder.";
        return "The folder “" + path + "” doesn’t let Ploverkit keep its agent socket there (" +
               systemText(errorNumber) +
               "). Make it writable for you, or set PLOVERKIT_AGENT_SOCKET to a path in another "
               "folder.";
    case Kind::notRunning:
        return "Ploverkit isn’t running.";
    case Kind::inUse:
        return "Another copy of Ploverkit is already accepting agents.";
    case Kind::noResponse:
        return "Ploverkit closed the connection without answering.";
    case Kind::timedOut:
        return "Ploverkit didn’t answer in time.";
    case Kind::tooLarge:
        return "The message was too large.";
    case Kind::foreignServer:
        return "Ploverkit’s agent socket belongs to another user.";
    case Kind::endedAtStart:
        // When missingDisplayMessage() gives a text, it replaces the generic one, since that
        // explains why the copy quit.
        return missingDisplayMessage().value_or(
            "Ploverkit quit right after it started, before it accepted agents.");
    case Kind::cannotAcceptAgents:
        return "Ploverkit couldn’t accept agents: " + detail;
    }
    // Reached only when kind holds a value outside the enumerators; the text is then empty.
    return {};
}

} // namespace ploverkit
