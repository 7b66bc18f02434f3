#pragma once

#include <QColor>
#include <QFont>
#include <QString>

// The colours and faces the script sidebar draws with: the window's shared palette and faces
// under the names the sidebar uses.
namespace ploverkit::sidebarstyle {

const QColor& sidebarBackground();
// White at 0.08: one-point rules and outlines.
const QColor& hairline();
const QColor& accentBlue();
const QColor& accentAmber();
// White at 0.92, 0.68 and 0.48.
const QColor& textPrimary();
const QColor& textSecondary();
const QColor& textTertiary();
// The dark scheme's system red and green.
const QColor& systemRed();
const QColor& systemGreen();

// `color` at `opacity` (0...1) of its own alpha.
QColor withOpacity(QColor color, double opacity);
// White at `opacity`.
QColor white(double opacity);

// The interface face, asked of fontconfig by family, at `pixels` device-independent pixels.
QFont textFont(int pixels, QFont::Weight weight = QFont::Normal, double letterSpacing = 0);
// The monospaced face, for script names and counts.
QFont monospacedFont(int pixels, QFont::Weight weight = QFont::Normal);

} // namespace ploverkit::sidebarstyle
