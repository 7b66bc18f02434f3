#pragma once

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <array>
#include <vector>

class QPainter;
class QString;

namespace ploverkit {

// Draws text one character a cell with the font's glyphs placed directly: a terminal's grid
// needs no shaping or text layout, which is most of what drawing text costs otherwise.
// Glyphs are gathered by face and colour while a row is painted and drawn together at its
// end, a few calls a row instead of one a run; the lists are reused from row to row.
class TerminalGlyphPainter {
public:
    // The four faces (regular, bold, italic, bold italic) and the cell's width.
    void setFonts(const std::array<QFont, 4>& fonts, double cellWidth);
    // Gathers `text` from `left` on `baseline` in face `face` and `color`; false when that
    // face or a character of the text has no glyph of its own here (a face the system makes
    // bold or slanted itself, surrogate pairs, missing glyphs), and the caller draws it the
    // usual way. Glyphs sit on whole pixels, as the cells' backgrounds do.
    bool add(int face, const QColor& color, const QString& text, double left, double baseline);
    // Draws what was gathered; the painter's pen is left changed.
    void flush(QPainter& painter);

private:
    struct Batch {
        int face = 0;
        QColor color;
        QList<quint32> indexes;
        QList<QPointF> positions;
    };

    std::array<QRawFont, 4> raw_;
    std::array<bool, 4> usable_{};
    double cellWidth_ = 0;
    std::vector<Batch> batches_;
    std::size_t used_ = 0;
    QList<quint32> scratch_;
    QGlyphRun run_;
};

} // namespace ploverkit
