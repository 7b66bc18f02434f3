#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <array>

class QPainter;
class QString;

namespace ploverkit {

// Draws a run of text one character a cell with the font's glyphs placed directly: a
// terminal's grid needs no shaping or text layout, which is most of what drawing text
// costs otherwise. The glyph and position lists are reused from run to run.
class TerminalGlyphPainter {
public:
    // The four faces (regular, bold, italic, bold italic) and the cell's width.
    void setFonts(const std::array<QFont, 4>& fonts, double cellWidth);
    // Draws `text` from `left` on `baseline` in face `face` with the painter's pen; false
    // when that face or a character of the text has no glyph of its own here (a face the
    // system makes bold or slanted itself, surrogate pairs, missing glyphs), and the caller
    // draws it the usual way.
    bool draw(QPainter& painter, int face, const QString& text, double left, double baseline);

private:
    std::array<QRawFont, 4> raw_;
    std::array<bool, 4> usable_{};
    double cellWidth_ = 0;
    QList<quint32> indexes_;
    QList<QPointF> positions_;
    QGlyphRun run_;
};

} // namespace ploverkit
