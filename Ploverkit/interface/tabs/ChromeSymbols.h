#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace ploverkit {

// The system symbols the header, the tabs and the tray monitor show, drawn in code by their
// names: "sidebar.left", "terminal", "plus", "folder.fill", "chevron.down", "xmark",
// "stop.fill", "keyboard". The symbol fills `box` (kept square, centred); `weight` scales
// the stroke (1 regular, 1.3 medium, 1.5 semibold, 1.7 bold). An unknown name draws nothing.
void paintChromeSymbol(QPainter& painter, const QString& name, const QRectF& box,
                       const QColor& color, double weight = 1.0);

} // namespace ploverkit
