/*
 * Shows the model's open projects as a row of ProjectTabs, one per workspace folder, inside a
 * strip that scrolls only from code, with an overflow menu at the right edge when the tabs don't
 * fit. Model signals run refresh, which reads the folder order, creates and deletes tabs, hands
 * each one fresh actions and lays them out; relayout gives every tab its state and a slot plus
 * offset. A drag arrives through the tab's actions: tabDragChanged keeps drag_ and clamps its
 * travel, tabDragEnded moves the project to the computed index, and scheduleReset clears the rest
 * on the next turn of the event loop. A drag cut short by a change of the list is recorded in
 * abandonedDragID_ so its later events are ignored.
 */
#include "Ploverkit/interface/tabs/ProjectTabBar.h"

#include "Ploverkit/interface/style/Palette.h"
#include "Ploverkit/interface/tabs/ProjectTab.h"
#include "Ploverkit/interface/tabs/TabOverflowMenu.h"
#include "Ploverkit/model/AppModel.h"

#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace ploverkit {

ProjectTabBar::ProjectTabBar(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , strip_(new QScrollArea(this))
    , row_(new QWidget)
    , overflow_(new TabOverflowMenu(model, this))
    , scrollAnimation_(new QPropertyAnimation(this)) {
    setObjectName(QStringLiteral("projectTabBar"));
    setFixedHeight(TabLayout::kBarHeight);
    setMinimumWidth(0);
    strip_->setObjectName(QStringLiteral("projectTabStrip"));
    // The tabs take the focus, not the strip that scrolls them.
    strip_->setFocusPolicy(Qt::NoFocus);
    strip_->setFrameShape(QFrame::NoFrame);
    // With both scroll bars off, the strip scrolls only through scrollToActiveTab.
    strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row keeps the width relayout gives it, so it can be wider than the strip and scroll.
    strip_->setWidgetResizable(false);
    // Scoped to the strip and its viewport: a rule without a selector would reach the tabs'
    // context menus too (they are the tabs' children) and paint them black.
    strip_->setStyleSheet(QStringLiteral("#projectTabStrip, #projectTabStrip > QWidget "
                                         "{ background: transparent; }"));
    strip_->viewport()->setAutoFillBackground(false);
    row_->setObjectName(QStringLiteral("projectTabRow"));
    row_->setAutoFillBackground(false);
    // The strip takes ownership of the row, which was created without a parent.
    strip_->setWidget(row_);
    // Scrolling animates the hidden scroll bar's value.
    scrollAnimation_->setTargetObject(strip_->horizontalScrollBar());
    scrollAnimation_->setPropertyName("value");
    scrollAnimation_->setDuration(kScrollMilliseconds);
    scrollAnimation_->setEasingCurve(QEasingCurve::InOutCubic);
    // Only the list and the active tab concern the bar; each tab follows its own project.
    connect(&model_, &AppModel::workspacesChanged, this, &ProjectTabBar::refresh);
    connect(&model_, &AppModel::activeWorkspaceChanged, this, &ProjectTabBar::refresh);
    refresh();
}

ProjectTabBar::~ProjectTabBar() = default;

TabLayout ProjectTabBar::currentLayout() const {
    return tabLayout(int(model_.workspaces().size()), width());
}

QList<ProjectTab*> ProjectTabBar::tabs() const {
    QList<ProjectTab*> ordered;
    // Tabs in the model's order, skipping a folder that has no tab.
    for (const QString& folder : shownFolders_)
        if (ProjectTab* tab = tabForFolder(folder))
            ordered << tab;
    return ordered;
}

ProjectTab* ProjectTabBar::tabForFolder(const QString& folder) const {
    const auto found = tabsByFolder_.find(folder);
    return found == tabsByFolder_.end() ? nullptr : found->second.data();
}

int ProjectTabBar::indexOfFolder(const QString& folder) const {
    return int(shownFolders_.indexOf(folder));
}

void ProjectTabBar::refresh() {
    QStringList folders;
    for (const auto& workspace : model_.workspaces())
        folders << workspace->folderURL();
    // The list changed under a drag: that drag is over, and the rest of its gesture is
    // ignored.
    if (folders != shownFolders_ && drag_) {
        abandonedDragID_ = drag_->id;
        drag_.reset();
    }
    // abandonedDragID_ is kept while its folder is still shown, so that tab's later move and end
    // events are dropped.
    if (abandonedDragID_ && !folders.contains(*abandonedDragID_))
        abandonedDragID_.reset(); // its tab is gone, and with it the rest of its gesture
    shownFolders_ = folders;
    reconcileTabs();
    relayout(true);
    const std::optional<QString> active = model_.activeWorkspaceID();
    if (active != shownActive_) {
        shownActive_ = active;
        // The active tab is scrolled into view only when the active ID changed and no drag is
        // running; until the bar has been shown the scroll jumps instead of sliding.
        if (!drag_)
            scrollToActiveTab(hasScrolledOnce_);
    }
}

void ProjectTabBar::reconcileTabs() {
    for (auto it = tabsByFolder_.begin(); it != tabsByFolder_.end();) {
        if (!shownFolders_.contains(it->first)) {
            // Possibly inside this tab's own handler (its close button): delete later.
            if (it->second) {
                // Hidden now so it stops drawing, deleted once control returns to the event loop.
                it->second->hide();
                it->second->deleteLater();
            }
            it = tabsByFolder_.erase(it);
        } else {
            ++it;
        }
    }
    const WorkspaceList& workspaces = model_.workspaces();
    const int count = int(workspaces.size());
    for (int index = 0; index < count; ++index) {
        const auto& workspace = workspaces[index];
        const QString folder = workspace->folderURL();
        ProjectTab* tab = tabForFolder(folder);
        // A new workspace gets a tab in the row; show() is needed because a child added to an
        // already visible parent stays hidden otherwise.
        if (!tab) {
            tab = new ProjectTab(workspace, row_);
            tabsByFolder_[folder] = tab;
            tab->show();
        }
        // Every tab gets new actions on each refresh, since its index, and with it whether it can
        // move left or right, changes with the list.
        ProjectTabActions actions;
        AppModel* model = &model_;
        std::weak_ptr<ProjectWorkspace> weak = workspace;
        // Selection goes by folder, the same string relayout compares with the model's active ID.
        actions.select = [model, folder] { model->setActiveWorkspaceID(folder); };
        // The close actions hold the workspace weakly: once the project is gone they do nothing.
        actions.close = [model, weak] {
            if (auto strong = weak.lock())
                model->closeProject(strong);
        };
        actions.closeOthers = [model, weak] {
            if (auto strong = weak.lock())
                model->closeOtherProjects(strong);
        };
        actions.closeAll = [model] { model->closeAllProjects(); };
        // The first tab gets no moveLeft and the last no moveRight; the captured index is renewed
        // with the actions.
        if (index > 0)
            actions.moveLeft = [model, folder, index] { model->moveWorkspace(folder, index - 1); };
        if (index < count - 1)
            actions.moveRight = [model, folder, index] { model->moveWorkspace(folder, index + 1); };
        // The drag actions go through a guarded pointer, so a tab that outlives the bar calls
        // nothing.
        QPointer<ProjectTabBar> bar(this);
        actions.dragChanged = [bar, folder](double translation) {
            if (bar)
                bar->tabDragChanged(folder, translation);
        };
        actions.dragCancelled = [bar] {
            if (bar)
                bar->scheduleReset();
        };
        actions.dragEnded = [bar, folder] {
            if (bar)
                bar->tabDragEnded(folder);
        };
        tab->setActions(std::move(actions));
    }
}

void ProjectTabBar::relayout(bool animated) {
    const TabLayout layout = currentLayout();
    const int count = int(shownFolders_.size());
    strip_->setGeometry(0, 0, layout.stripWidth, height());
    overflow_->setVisible(layout.overflows);
    overflow_->setGeometry(width() - TabOverflowMenu::kSide, 0, TabOverflowMenu::kSide,
                           TabOverflowMenu::kSide);
    // The row is at least as wide as the strip: five 120-pixel tabs in a 400-pixel strip make a
    // 600-pixel row with 200 pixels to scroll.
    row_->resize(std::max(layout.stripWidth, layout.tabWidth * count), height());

    const std::optional<QString>& active = model_.activeWorkspaceID();
    ProjectTab* dragged = nullptr;
    for (int index = 0; index < count; ++index) {
        ProjectTab* tab = tabForFolder(shownFolders_[index]);
        if (!tab)
            continue;
        const bool isDragged = drag_ && drag_->id == shownFolders_[index];
        ProjectTabState state;
        state.isActive = active && *active == shownFolders_[index];
        state.isDragged = isDragged;
        // Every tab but the last shows a divider; Close Other Tabs needs at least two tabs.
        state.showsDivider = index < count - 1;
        state.canCloseOthers = count >= 2;
        tab->setState(state);
        const double offset = tabOffset(index, isDragged, drag_, layout.tabWidth, count);
        // The dragged tab is placed without animation so it tracks the pointer exactly, while the
        // others slide aside.
        tab->setPlacement(QRect(index * layout.tabWidth, 0, layout.tabWidth, height()), offset,
                          animated && !isDragged);
        if (isDragged)
            dragged = tab;
    }
    // Raised after the loop, so no tab placed later covers it.
    if (dragged)
        dragged->raise();
    // Tabs that moved or resized under a still pointer hear of it from no event. A drag
    // holds the pointer, and its tab follows it.
    if (!drag_)
        for (const auto& [folder, tab] : tabsByFolder_)
            if (tab)
                tab->followPointer();
    update();
}

void ProjectTabBar::tabDragChanged(const QString& folder, double translation) {
    // Moves from a drag cut short by a list change are ignored until it ends.
    if (abandonedDragID_ == folder)
        return;
    const int index = indexOfFolder(folder);
    if (index < 0)
        return;
    // A drag of another folder starts fresh, remembering the index it started from and no travel
    // yet.
    if (!drag_ || drag_->id != folder)
        drag_ = TabDrag{folder, index, 0};
    const TabLayout layout = currentLayout();
    // The travel is clamped by clampedTabTranslation from the start index, the tab count and the
    // tab width.
    drag_->translation =
        clampedTabTranslation(translation, index, int(shownFolders_.size()), layout.tabWidth);
    relayout(true);
}

// The folder is taken by value, so it stays valid while moving the project rebuilds every tab's
// actions.
void ProjectTabBar::tabDragEnded(QString folder) {
    // The end of an abandoned drag only clears the record, since the list already changed under
    // it.
    if (abandonedDragID_ == folder) {
        abandonedDragID_.reset();
        scheduleReset();
        return;
    }
    // A release with no drag in progress, such as one whose moves were all ignored, only clears
    // leftovers.
    if (!drag_) {
        scheduleReset();
        return;
    }
    const TabDrag finished = *drag_;
    const int target =
        tabTargetIndex(finished, currentLayout().tabWidth, int(shownFolders_.size()));
    // Cleared before the move: the model's list change runs refresh, which would otherwise treat
    // this drag as abandoned.
    drag_.reset();
    // Moving the project reorders the list; the tabs slide from where they stand now.
    model_.moveWorkspace(finished.id, target);
    relayout(true);
    // The dropped tab becomes the active one.
    model_.setActiveWorkspaceID(folder);
    scheduleReset();
}

void ProjectTabBar::scheduleReset() {
    // The gesture is over: whatever is left is cleared on the next turn of the loop. The
    // bar is the timer's context, so the step is dropped if the bar goes first.
    QTimer::singleShot(0, this, [this] {
        const bool hadDrag = drag_.has_value();
        drag_.reset();
        abandonedDragID_.reset();
        if (hadDrag)
            relayout(true);
    });
}

void ProjectTabBar::scrollToActiveTab(bool animated) {
    const std::optional<QString>& active = model_.activeWorkspaceID();
    if (!active)
        return;
    const int index = indexOfFolder(*active);
    if (index < 0)
        return;
    const TabLayout layout = currentLayout();
    QScrollBar* bar = strip_->horizontalScrollBar();
    // The range is set from the row's current width, so the target is clamped against this layout.
    bar->setRange(0, std::max(0, row_->width() - layout.stripWidth));
    const int left = index * layout.tabWidth;
    const int right = left + layout.tabWidth;
    int value = bar->value();
    // The least scrolling that shows the whole tab.
    if (left < value)
        value = left;
    else if (right > value + layout.stripWidth)
        value = right - layout.stripWidth;
    // With 120-pixel tabs in a 400-pixel strip scrolled to 0, the tab at index 5 spans 600 to 720
    // and needs value 320; scrolled to 700, it needs 600.
    value = std::clamp(value, bar->minimum(), bar->maximum());
    // A running slide stops first, so the new target replaces it.
    scrollAnimation_->stop();
    if (animated && value != bar->value()) {
        scrollAnimation_->setStartValue(bar->value());
        scrollAnimation_->setEndValue(value);
        scrollAnimation_->start();
    } else {
        bar->setValue(value);
    }
}

void ProjectTabBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A translucent black band behind the tabs, with a hairline along the bottom.
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.24f));
    painter.fillRect(QRect(0, height() - 1, width(), 1), Palette::hairline());
    // While the tabs overflow, a hairline sets off the overflow button.
    if (currentLayout().overflows)
        painter.fillRect(QRect(width() - TabOverflowMenu::kSide, 0, 1, height()),
                         Palette::hairline());
}

void ProjectTabBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A resize moves tabs straight to their new slots and scroll position, without sliding.
    relayout(false);
    scrollToActiveTab(false);
}

void ProjectTabBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    relayout(false);
    scrollToActiveTab(false);
    // From now on, a change of active tab slides the strip.
    hasScrolledOnce_ = true;
}

} // namespace ploverkit
