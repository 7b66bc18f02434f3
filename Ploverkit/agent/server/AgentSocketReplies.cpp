/*
 * Builds the two fixed error answers and writes any answer as one line ended by a line feed,
 * either through the blocking writeAll or through a single non-blocking send.
 */
#include "Ploverkit/agent/server/AgentSocketReplies.h"

#include "Ploverkit/agent/transport/AgentSocketTransport.h"
#include "Ploverkit/agent/wire/AgentJSON.h"

#include <sys/socket.h>

namespace ploverkit {

AgentResponse didNotUnderstandAnswer(const std::string& reason) {
    AgentResponse response;
    response.ok = false;
    response.error = "Ploverkit didn’t understand that request: " + reason;
    return response;
}

AgentResponse unfinishedRequestAnswer() {
    AgentResponse response;
    response.ok = false;
    response.error = "Ploverkit didn’t receive the whole request in time.";
    return response;
}

void writeReply(const AgentResponse& response, int fd) {
    auto line = sharedAgentEncoder().encode(response);
    // An answer that fails to encode returns here, before anything is written to the connection.
    if (!line)
        return;
    line->push_back('\n');
    (void)writeAll(*line, fd);
}

void writeReplyWithoutWaiting(const AgentResponse& response, int fd) {
    auto line = sharedAgentEncoder().encode(response);
    if (!line)
        return;
    // MSG_DONTWAIT stops a full send buffer from blocking, and MSG_NOSIGNAL turns a closed peer
    // into an error rather than SIGPIPE. The result is ignored, so a short send loses the rest of
    // the line.
    line->push_back('\n');
    (void)::send(fd, line->data(), line->size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

} // namespace ploverkit
