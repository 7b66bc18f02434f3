#pragma once

class QScrollArea;
class QWidget;

namespace ploverkit {

// A vertical scroll area for the sidebar's lists: no frame, no horizontal scrolling (its
// content always takes the area's width), a slim dark scroll bar, a transparent background.
QScrollArea* makeSidebarScrollArea(QWidget* parent = nullptr);

} // namespace ploverkit
