#include "Ploverkit/interface/menus/OpenRecentMenu.h"

#include "Ploverkit/interface/tabs/ProjectNaming.h"
#include "Ploverkit/model/AppModel.h"
#include "Ploverkit/projects/IsolatedText.h"

#include <QMenu>

namespace ploverkit {

void fillOpenRecentMenu(QMenu& menu, AppModel& model) {
    AppModel* target = &model;
    for (const QString& path : model.recentProjects()) {
        QAction* item = menu.addAction(shortLiteralMenuTitle(projectDisplayName(path)));
        item->setData(path);
        item->setToolTip(literalToolTip(isolatedText(path)));
        QObject::connect(item, &QAction::triggered, &menu,
                         [target, path] { target->openProjects({path}); });
    }
}

} // namespace ploverkit
