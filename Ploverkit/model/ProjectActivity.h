#pragma once

namespace ploverkit {

// A project's summary shown as its tab's dot. Needs input wins over failed, failed over
// running.
enum class ProjectActivity { idle, running, failed, needsInput };

} // namespace ploverkit
