/*
 * Creates the sidebar's list container, configured so that only its content shows. The content
 * widget is resized to the area, so its width always follows the sidebar. The style sheet makes
 * the area and content transparent and reduces the scroll bar to an 8-pixel track with a rounded
 * handle.
 */
#include "Ploverkit/interface/sidebar/SidebarScrollArea.h"

#include <QScrollArea>
#include <QScrollBar>

namespace ploverkit {

QScrollArea* makeSidebarScrollArea(QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    // Tab passes the area itself by; focus goes to the content's widgets.
    area->setFocusPolicy(Qt::NoFocus);
    area->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; }"
        "QScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 1px; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 46); border-radius: 3px;"
        " min-height: 24px; }"
        "QScrollBar::handle:vertical:hover { background: rgba(255, 255, 255, 82); }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    // With no fill the sidebar's background shows through the viewport.
    area->viewport()->setAutoFillBackground(false);
    return area;
}

} // namespace ploverkit
