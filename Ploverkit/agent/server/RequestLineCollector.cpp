/*
 * Gathers a line from chunks until a line feed ends it or the cap is passed; finish() covers a
 * peer that closes first.
 */
#include "Ploverkit/agent/server/RequestLineCollector.h"

namespace ploverkit {

RequestLineCollector::Progress RequestLineCollector::add(std::string_view chunk) {
    if (const std::size_t lineFeed = chunk.find('\n'); lineFeed != std::string_view::npos) {
        line_.append(chunk.substr(0, lineFeed));
        return Progress::complete;
    }
    line_.append(chunk);
    // With cap 4, chunks "ab" then "cde" give size 5 > 4, so tooLarge.
    return line_.size() > cap_ ? Progress::tooLarge : Progress::needMore;
}

std::optional<std::string> RequestLineCollector::finish() {
    if (line_.empty())
        return std::nullopt;
    return std::move(line_);
}

} // namespace ploverkit
