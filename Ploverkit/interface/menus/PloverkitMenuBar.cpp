/*
 * Builds the four menus and ties their upkeep to the model. This object and each menu are children
 * of the menu bar, so they share its lifetime. Model changes are merged: scheduleRefresh queues
 * one zero-delay timer, and further announcements before it fires are absorbed, so a burst of
 * changes brings one refresh of every menu.
 */
#include "Ploverkit/interface/menus/PloverkitMenuBar.h"

#include "Ploverkit/interface/menus/ApplicationMenu.h"
#include "Ploverkit/interface/menus/FileMenu.h"
#include "Ploverkit/interface/menus/ScriptsMenu.h"
#include "Ploverkit/interface/menus/WindowMenu.h"
#include "Ploverkit/model/AppModel.h"

#include <QMenuBar>
#include <QTimer>

namespace ploverkit {

PloverkitMenuBar::PloverkitMenuBar(QMenuBar& bar, AppModel& model, PloverkitAppDelegate& delegate,
                                   QString commandLinePath)
    : QObject(&bar) {
    applicationMenu_ = new ApplicationMenu(bar, model, delegate, std::move(commandLinePath));
    fileMenu_ = new FileMenu(bar, model);
    scriptsMenu_ = new ScriptsMenu(bar, model);
    windowMenu_ = new WindowMenu(bar, model);
    connect(&model, &AppModel::changed, this, &PloverkitMenuBar::scheduleRefresh);
}

void PloverkitMenuBar::scheduleRefresh() {
    if (isRefreshScheduled_)
        return;
    isRefreshScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // The flag is cleared before refresh runs, so a change announced during the refresh
        // schedules a fresh pass instead of being lost.
        isRefreshScheduled_ = false;
        refresh();
    });
}

void PloverkitMenuBar::refresh() {
    applicationMenu_->refresh();
    fileMenu_->refresh();
    scriptsMenu_->refresh();
    windowMenu_->refresh();
}

} // namespace ploverkit
