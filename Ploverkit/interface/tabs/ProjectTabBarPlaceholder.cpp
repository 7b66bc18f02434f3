/*
 * Builds one flat button per open workspace, titled with the last part of its folder path, in a
 * row ahead of a stretch that keeps them packed to the left. refresh rebuilds every button when
 * the model reports that the workspaces or the active one changed, but only if the folder list or
 * the active ID differs from what is already shown. A click hands the change of active workspace
 * to a later turn instead of making it in place.
 */
#include "Ploverkit/interface/tabs/ProjectTabBarPlaceholder.h"

#include "Ploverkit/interface/style/InterfaceFonts.h"
#include "Ploverkit/interface/style/Palette.h"
#include "Ploverkit/model/AppModel.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

namespace ploverkit {

ProjectTabBarPlaceholder::ProjectTabBarPlaceholder(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , row_(new QHBoxLayout(this)) {
    setObjectName(QStringLiteral("projectTabBar"));
    setFixedHeight(kHeight);
    row_->setContentsMargins(8, 3, 8, 4);
    row_->setSpacing(4);
    // The stretch stays the last item: refresh removes everything before it and inserts the new
    // buttons ahead of it.
    row_->addStretch(1);
    connect(&model_, &AppModel::workspacesChanged, this, &ProjectTabBarPlaceholder::refresh);
    connect(&model_, &AppModel::activeWorkspaceChanged, this, &ProjectTabBarPlaceholder::refresh);
    // Fills the row at once, since the signals only report later changes.
    refresh();
}

void ProjectTabBarPlaceholder::refresh() {
    QStringList folders;
    for (const auto& workspace : model_.workspaces())
        folders.append(workspace->folderURL());
    // No active workspace is read as an empty string, so unless some folder is empty too, no
    // button is lit.
    const QString active = model_.activeWorkspaceID().value_or(QString());
    if (folders == shownFolders_ && active == shownActive_)
        return;
    shownFolders_ = folders;
    shownActive_ = active;
    // The buttons go on a later turn: this may run inside one's own click.
    while (row_->count() > 1) {
        QWidget* old = row_->takeAt(0)->widget();
        old->hide();
        old->deleteLater();
    }
    int index = 0;
    for (const QString& folder : folders) {
        auto* tab = new QPushButton(QFileInfo(folder).fileName(), this);
        tab->setObjectName(QStringLiteral("projectTab"));
        tab->setFlat(true);
        tab->setFocusPolicy(Qt::NoFocus);
        tab->setFont(InterfaceFonts::text(12, QFont::Medium));
        // Only the active button gets bright text and a faint fill; the others are dimmer on a
        // transparent background.
        const bool isActive = folder == active;
        tab->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; background: %2; border: none;"
                           " border-radius: 5px; padding: 2px 12px; }"
                           "QPushButton:hover { background: rgba(255, 255, 255, 0.08); }")
                .arg(isActive ? QStringLiteral("rgba(255, 255, 255, 0.92)")
                              : QStringLiteral("rgba(255, 255, 255, 0.55)"),
                     isActive ? QStringLiteral("rgba(255, 255, 255, 0.1)")
                              : QStringLiteral("transparent")));
        connect(tab, &QPushButton::clicked, this, [this, folder] {
            // The model change runs after the click returns, so the refresh it sets off does not
            // take this button out while it is still signalling.
            QMetaObject::invokeMethod(
                this, [this, folder] { model_.setActiveWorkspaceID(folder); },
                Qt::QueuedConnection);
        });
        row_->insertWidget(index++, tab);
    }
}

void ProjectTabBarPlaceholder::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::windowBackground());
    // A one-pixel line on the bottom row divides the bar from what lies below it.
    painter.fillRect(QRect(0, height() - 1, width(), 1), Palette::hairline());
}

} // namespace ploverkit
