/*
 * Appends one item per recent project, in the model's order. Each item is titled with its display
 * name and carries the full path as its data and in its tooltip.
 */
#include "Ploverkit/interface/menus/OpenRecentMenu.h"

#include "Ploverkit/interface/shared/MenuTitles.h"
#include "Ploverkit/interface/shared/ProjectNaming.h"
#include "Ploverkit/model/AppModel.h"
#include "Ploverkit/projects/IsolatedText.h"

#include <QMenu>

namespace ploverkit {

void fillOpenRecentMenu(QMenu& menu, AppModel& model) {
    AppModel* target = &model;
    for (const QString& path : model.recentProjects()) {
        // The folder's name unchanged, however long, as the Window menu shows it.
        QAction* item = menu.addAction(literalMenuTitle(projectDisplayName(path)));
        item->setData(path);
        item->setToolTip(literalToolTip(isolatedText(path)));
        // Each item opens only its own path, and the connection ends when the menu is destroyed.
        QObject::connect(item, &QAction::triggered, &menu,
                         [target, path] { target->openProjects({path}); });
    }
}

} // namespace ploverkit
