#pragma once

class QMenu;

namespace ploverkit {

class AppModel;

// Fills `menu` with one item per recent project, in the model's order, titled with the
// folder's name; choosing one opens that folder. Shared by every "Open Recent" menu.
void fillOpenRecentMenu(QMenu& menu, AppModel& model);

} // namespace ploverkit
