/*
 * Builds the help text once from raw string pieces joined with the wait and line-count limits from
 * AgentLimits, and hands out a view of that cached string. buildUsageText does the assembly;
 * agentUsageText keeps the result in a function-local static that every call shares.
 */
#include "Ploverkit/agent/cli/AgentUsageText.h"

#include "Ploverkit/agent/wire/AgentLimits.h"

#include <string>

namespace ploverkit {

namespace {

// The defaults printed come from the same constants the commands use, so they cannot drift apart.
// Each raw piece stops exactly where a number goes; for example "(default: run and restart " is
// followed by the run wait, then ", wait ", so the spacing around each number lives in the
// neighbouring pieces.
std::string buildUsageText() {
    using std::to_string;
    return R"(Ploverkit runs a project's package.json scripts where you can see and stop them.
From the command line, it controls the running app, and starts it if needed.

Usage: ploverkit <command> [options]

Commands:
  status                  List open projects and the state of each script
  run <script>            Start a script, then wait briefly for it
  restart <script>        Stop a script if it's running, then start it again
  stop <script>           Stop a script
  output <script>         Show a script's latest output
  wait <script>           Wait for a script to finish, ask for input, or print a match
  input <script> [text]   Type into a script, then press Return
  open [folder]           Open a project in Ploverkit
  mcp                     Serve these commands to an agent over MCP (stdio)

Options:
  -p, --project <folder>  The project, or any folder inside it (default: this folder)
  -w, --wait <seconds>    How long to wait (default: run and restart )" +
           to_string(kRunWaitSeconds) + ", wait " + to_string(kWaitCommandWaitSeconds) +
           ", input " + to_string(kInputWaitSeconds) + R"()
  -u, --until <regex>     Stop waiting when the output matches, ignoring case
  -n, --lines <count>     Lines of output to show (default: )" +
           to_string(kDefaultOutputLines) + ", or " + to_string(kOutputCommandLines) +
           R"( for output)
  -k, --key <key>         With input, press a key after the text: enter, tab, space,
                          backspace, escape, up, down, left, right, ctrl-c, ctrl-d
      --no-enter          With input, don't press Return at the end
      --json              Print Ploverkit's answer as JSON

Agents can start, stop and type into scripts in open projects unless Allow
Agent Control is turned off in the Ploverkit menu. Ploverkit asks before an
agent opens a folder that isn't open yet.

Examples:
  ploverkit run dev --until "localhost:[0-9]+"
  ploverkit run test --wait 300
  ploverkit input dev y
  ploverkit input create --key down --key down)";
}

} // namespace

std::string_view agentUsageText() {
    // Built on the first call; a function-local static is initialized once even with concurrent
    // callers and lives until exit, so the returned view never dangles.
    static const std::string text = buildUsageText();
    return text;
}

} // namespace ploverkit
