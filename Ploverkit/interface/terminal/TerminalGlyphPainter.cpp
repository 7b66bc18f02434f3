#include "Ploverkit/interface/terminal/TerminalGlyphPainter.h"

#include <QPainter>
#include <QString>
#include <algorithm>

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

bool TerminalGlyphPainter::draw(QPainter& painter, int face, const QString& text, double left,
                                double baseline) {
    const auto index = static_cast<std::size_t>(face);
    if (index >= raw_.size() || !usable_[index] || text.isEmpty())
        return false;
    const qsizetype length = text.size();
    indexes_.resize(length);
    int count = static_cast<int>(length);
    if (!raw_[index].glyphIndexesForChars(text.constData(), static_cast<int>(length),
                                          indexes_.data(), &count) ||
        count != length)
        return false;
    if (std::find(indexes_.cbegin(), indexes_.cend(), 0u) != indexes_.cend())
        return false;
    positions_.resize(length);
    for (qsizetype i = 0; i < length; ++i)
        positions_[i] = QPointF(left + static_cast<double>(i) * cellWidth_, baseline);
    run_.setRawFont(raw_[index]);
    run_.setGlyphIndexes(indexes_);
    run_.setPositions(positions_);
    painter.drawGlyphRun(QPointF(), run_);
    return true;
}

} // namespace ploverkit
