#include "Ploverkit/agent/cli/AgentCommandLine.h"
#include "Ploverkit/main/WindowedApplication.h"

int main(int argc, char** argv) {
    // A command word selects the command line or the MCP server, which load no Qt; anything
    // else starts the window.
    if (const auto status = ploverkit::AgentCommandLine::runIfRequested(argc, argv))
        return *status;
    return ploverkit::runWindowedApplication(argc, argv);
}
