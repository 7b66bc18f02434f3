/*
 * A toolbar button that opens, on press, a menu of every open workspace plus a close-all item. The
 * menu is cleared and refilled from the model each time it is about to show, so it reflects the
 * current workspaces, the active one and their activity. Hover is tracked by hand and drives the
 * faint fill in paintEvent. The chevron is drawn over that fill, and a focus ring is added when
 * keyboard focus is shown.
 */
#include "Ploverkit/interface/tabs/TabOverflowMenu.h"

#include "Ploverkit/interface/shared/KeyboardMenus.h"
#include "Ploverkit/interface/shared/ProjectNaming.h"
#include "Ploverkit/interface/style/FocusRing.h"
#include "Ploverkit/interface/style/Palette.h"
#include "Ploverkit/interface/style/Symbols.h"
#include "Ploverkit/interface/tabs/TabActivityDot.h"
#include "Ploverkit/model/AppModel.h"

#include <QActionGroup>
#include <QMenu>
#include <QPainter>
#include <QTimer>

namespace ploverkit {

TabOverflowMenu::TabOverflowMenu(AppModel& model, QWidget* parent)
    : QToolButton(parent)
    , model_(model)
    , menu_(new QMenu(this)) {
    setObjectName(QStringLiteral("tabOverflowMenu"));
    menu_->setObjectName(QStringLiteral("tabOverflowMenuList"));
    setFixedSize(kSide, kSide);
    // Reached with Tab; Space and Return open the menu.
    setFocusPolicy(Qt::TabFocus);
    setAutoRaise(true);
    // Pressing opens the menu straight away; the button has no action of its own.
    setPopupMode(QToolButton::InstantPopup);
    setMenu(menu_);
    setToolTip(QStringLiteral("Show All Projects"));
    setAccessibleName(QStringLiteral("All Projects"));
    // Rebuilt just before each showing, so the list never goes stale between openings.
    connect(menu_, &QMenu::aboutToShow, this, &TabOverflowMenu::rebuildMenu);
}

TabOverflowMenu::~TabOverflowMenu() = default;

void TabOverflowMenu::rebuildMenu() {
    menu_->clear();
    // The group from the last opening is a child of the menu, not an action, so clear leaves it in
    // place; without this, one more group would pile up with every opening.
    qDeleteAll(menu_->findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly));
    // One of several: the active project carries a radio mark, the rest none.
    auto* projects = new QActionGroup(menu_);
    projects->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    const std::optional<QString>& active = model_.activeWorkspaceID();
    for (const auto& workspace : model_.workspaces()) {
        QString title = projectDisplayName(workspace->project().folderURL);
        const QString activity = TabActivityDot::text(workspace->projectActivity());
        QString shown = shortLiteralMenuTitle(title);
        if (!activity.isEmpty())
            shown += QStringLiteral(" — ") + activity;
        QAction* item = menu_->addAction(shown);
        item->setCheckable(true);
        projects->addAction(item);
        const QString folder = workspace->folderURL();
        // The exclusive group keeps at most this one item checked; when there is no active
        // workspace, none is.
        item->setChecked(active && *active == folder);
        AppModel* model = &model_;
        // Captures the model pointer and the folder by value, and is tied to this button, so the
        // connection ends with it.
        connect(item, &QAction::triggered, this, [model, folder] {
            // Choosing the checked project leaves it as it is.
            if (model->activeWorkspaceID() != folder)
                model->setActiveWorkspaceID(folder);
        });
    }
    menu_->addSeparator();
    AppModel* model = &model_;
    menu_->addAction(QStringLiteral("Close All Projects"), this,
                     [model] { model->closeAllProjects(); });
    // Opened from the keyboard (the button has the focus only through Tab): once it shows,
    // its first item is highlighted.
    if (hasFocus())
        QTimer::singleShot(0, menu_, [menu = menu_] {
            // Skips the highlight if the menu closed again before this queued call ran.
            if (menu->isVisible())
                highlightFirstItem(*menu);
        });
}

void TabOverflowMenu::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (isHovered_)
        painter.fillRect(rect(), withOpacity(Qt::white, 0.06));
    // A 9 × 9 box centred on the button; 4.5 is half its side.
    const QRectF glyph(QPointF(width() / 2.0 - 4.5, height() / 2.0 - 4.5), QSizeF(9, 9));
    paintSymbol(painter, QStringLiteral("chevron.down"), glyph, Palette::textSecondary(), 1.47);
    if (FocusRing::isShownOn(*this))
        FocusRing::paint(painter, QRectF(rect()).adjusted(1, 1, -1, -2), 5);
}

void TabOverflowMenu::enterEvent(QEnterEvent* event) {
    isHovered_ = true;
    update();
    QToolButton::enterEvent(event);
}

void TabOverflowMenu::leaveEvent(QEvent* event) {
    isHovered_ = false;
    update();
    QToolButton::leaveEvent(event);
}

} // namespace ploverkit
