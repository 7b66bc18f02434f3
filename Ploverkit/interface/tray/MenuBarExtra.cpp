#include "Ploverkit/interface/tray/MenuBarExtra.h"

#include "Ploverkit/interface/tray/MenuBarIcon.h"
#include "Ploverkit/model/AppModel.h"

#include <QSystemTrayIcon>

namespace ploverkit {

MenuBarExtra::MenuBarExtra(AppModel& model, std::function<void()> showMainWindow, QObject* parent)
    : QObject(parent)
    , model_(&model)
    , showMainWindow_(std::move(showMainWindow))
    , trayIcon_(std::make_unique<QSystemTrayIcon>(menuBarIcon())) {
    connect(trayIcon_.get(), &QSystemTrayIcon::activated, this, [this] {
        if (showMainWindow_)
            showMainWindow_();
    });
    connect(&model, &AppModel::changed, this, &MenuBarExtra::refresh);
    refresh();
}

MenuBarExtra::~MenuBarExtra() = default;

QString MenuBarExtra::accessibilityText() const {
    return model_ && model_->hasFailedSessions() ? QStringLiteral("Ploverkit has a failed script")
                                                 : QStringLiteral("Ploverkit is running scripts");
}

void MenuBarExtra::refresh() {
    const bool inserted = model_ && !model_->menuBarWorkspaces().isEmpty();
    trayIcon_->setToolTip(accessibilityText());
    if (inserted == isInserted_)
        return;
    isInserted_ = inserted;
    trayIcon_->setVisible(inserted);
    Q_EMIT insertedChanged(inserted);
}

} // namespace ploverkit
