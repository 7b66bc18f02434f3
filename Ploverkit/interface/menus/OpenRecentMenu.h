#pragma once

class QMenu;

namespace ploverkit {

class AppModel;

// Adds to `menu` one item per recent project, in the model's order, titled with the folder's
// name; choosing one opens that folder. Every "Open Recent" menu is filled by this.
void fillOpenRecentMenu(QMenu& menu, AppModel& model);

} // namespace ploverkit
