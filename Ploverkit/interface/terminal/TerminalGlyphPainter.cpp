#include "Ploverkit/interface/terminal/TerminalGlyphPainter.h"

#include <QPainter>
#include <QString>
#include <algorithm>
#include <cmath>

namespace ploverkit {

void TerminalGlyphPainter::setFonts(const std::array<QFont, 4>& fonts, double cellWidth) {
    cellWidth_ = cellWidth;
    for (std::size_t face = 0; face < fonts.size(); ++face) {
        raw_[face] = QRawFont::fromFont(fonts[face]);
        // Only a face of the weight and slant asked for: one the system emboldens or slants
        // itself draws through the usual way, which does that.
        const bool bold = face & 1;
        const bool italic = face & 2;
        usable_[face] = raw_[face].isValid() && (raw_[face].weight() >= QFont::DemiBold) == bold &&
                        (raw_[face].style() != QFont::StyleNormal) == italic;
    }
}

bool TerminalGlyphPainter::add(int face, const QColor& color, const QString& text, double left,
                               double baseline) {
    const auto index = static_cast<std::size_t>(face);
    if (index >= raw_.size() || !usable_[index] || text.isEmpty())
        return false;
    const qsizetype length = text.size();
    scratch_.resize(length);
    int count = static_cast<int>(length);
    if (!raw_[index].glyphIndexesForChars(text.constData(), static_cast<int>(length),
                                          scratch_.data(), &count) ||
        count != length)
        return false;
    if (std::find(scratch_.cbegin(), scratch_.cend(), 0u) != scratch_.cend())
        return false;

    auto batch = std::find_if(batches_.begin(), batches_.begin() + std::ptrdiff_t(used_),
                              [&](const Batch& b) { return b.face == face && b.color == color; });
    if (batch == batches_.begin() + std::ptrdiff_t(used_)) {
        if (used_ == batches_.size())
            batches_.emplace_back();
        batch = batches_.begin() + std::ptrdiff_t(used_++);
        batch->face = face;
        batch->color = color;
        batch->indexes.resize(0);
        batch->positions.resize(0);
    }
    // Blanks inside a run draw nothing; leaving them out spares a glyph lookup each.
    const double y = std::round(baseline);
    const QChar* characters = text.constData();
    for (qsizetype i = 0; i < length; ++i) {
        if (characters[i] == u' ')
            continue;
        batch->indexes.append(scratch_[i]);
        batch->positions.append(QPointF(std::round(left + static_cast<double>(i) * cellWidth_), y));
    }
    return true;
}

void TerminalGlyphPainter::flush(QPainter& painter) {
    for (std::size_t i = 0; i < used_; ++i) {
        Batch& batch = batches_[i];
        painter.setPen(batch.color);
        run_.setRawFont(raw_[static_cast<std::size_t>(batch.face)]);
        run_.setGlyphIndexes(batch.indexes);
        run_.setPositions(batch.positions);
        painter.drawGlyphRun(QPointF(), run_);
        // Lets go of the lists, so the next row refills them in place.
        run_.clear();
    }
    used_ = 0;
}

} // namespace ploverkit
