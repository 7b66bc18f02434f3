#pragma once

#include <QStringView>
#include <cstddef>
#include <string_view>

namespace ploverkit {

// Character positions as a reader sees them: extended grapheme clusters, so that a cut
// never separates a letter from its accents or splits an emoji sequence.

// The first grapheme-cluster boundary at or after the byte `position` of the valid UTF-8
// `text` (the end of the text when there is none before it). The start and the end of
// the text are boundaries. Segmentation starts afresh after a line feed; on a single line
// longer than the look-back, the look-back is bounded and the boundary is taken as if the
// text started there.
std::size_t nextGraphemeBoundary(std::string_view text, std::size_t position);

// The index in `text` where its last `count` grapheme clusters begin (0 when it has no
// more than `count`).
qsizetype startOfLastGraphemeClusters(QStringView text, qsizetype count);

} // namespace ploverkit
