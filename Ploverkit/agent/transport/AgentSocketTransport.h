#pragma once

#include "Ploverkit/agent/transport/AgentSocketError.h"
#include "Ploverkit/base/Expected.h"
#include "Ploverkit/base/UniqueFd.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <sys/un.h>

namespace ploverkit {

// Size caps of one message line, without its line feed.
inline constexpr std::size_t agentRequestSizeCap = 1'048'576;
inline constexpr std::size_t agentResponseSizeCap = 67'108'864;

// Time-outs of one exchange, in seconds.
inline constexpr double agentClientSendTimeout = 10;
inline constexpr double agentClientReceiveTimeout = 330;
inline constexpr double agentConnectTimeout = 10;
inline constexpr double agentServerReceiveTimeout = 10;
inline constexpr double agentServerSendTimeout = 10;

// The longest socket path in bytes; the address always keeps a terminating zero byte.
inline constexpr std::size_t agentSocketPathLimit = 103;

// ~/.local/share/Ploverkit, from HOME alone (the MCP server often starts with little more
// than HOME and PATH).
std::string agentSocketDirectory();

// PLOVERKIT_AGENT_SOCKET when it is set and not empty (a leading ~ expanded), else
// agent.sock in agentSocketDirectory(). Read afresh at each call.
std::string agentSocketPath();

// `limit`: the longest path taken; the agent socket keeps to agentSocketPathLimit, sockets
// of the application's own may use all the room the address has (socketAddressRoom).
inline constexpr std::size_t socketAddressRoom = sizeof(sockaddr_un::sun_path) - 1;
Expected<sockaddr_un, AgentSocketError> makeSocketAddress(const std::string& path,
                                                          std::size_t limit = agentSocketPathLimit);

// Connects to the socket at `path` (bounded by agentConnectTimeout) and checks that the
// process listening there runs as this user.
Expected<UniqueFd, AgentSocketError> connectAgentSocket(const std::string& path,
                                                        std::size_t limit = agentSocketPathLimit);

enum class SocketTimeoutOption { receive, send };

// Clamps `seconds` to 0...86,400 (a value that is not finite counts as 0); the result of
// setting it is ignored.
void setSocketTimeout(int fd, SocketTimeoutOption option, double seconds);

// Writes every byte; a broken pipe fails the write, it never raises a signal.
Expected<void, AgentSocketError> writeAll(std::string_view bytes, int fd);

// One message without its line feed (bytes after it are dropped), or no value when the peer
// closed before sending anything. A message that grows past `cap` without a line feed fails
// with tooLarge.
Expected<std::optional<std::string>, AgentSocketError> readMessageLine(int fd, std::size_t cap);

} // namespace ploverkit
