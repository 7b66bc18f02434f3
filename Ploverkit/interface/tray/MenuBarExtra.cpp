#include "Ploverkit/interface/tray/MenuBarExtra.h"

#include "Ploverkit/interface/tray/MenuBarIcon.h"
#include "Ploverkit/interface/tray/MenuBarMonitor.h"
#include "Ploverkit/model/AppModel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>

namespace ploverkit {

MenuBarExtra::MenuBarExtra(AppModel& model, std::function<void()> showMainWindow, QObject* parent)
    : QObject(parent)
    , model_(&model)
    , showMainWindow_(std::move(showMainWindow))
    , trayIcon_(std::make_unique<QSystemTrayIcon>(menuBarIcon())) {
    monitor_ = std::make_unique<MenuBarMonitor>(model, [this] {
        monitor_->hide();
        if (showMainWindow_)
            showMainWindow_();
    });
    // A popup: it closes when the user clicks elsewhere, like a menu.
    monitor_->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    monitor_->setWindowTitle(QStringLiteral("Ploverkit"));
    connect(trayIcon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason) { showMonitor(); });
    connect(&model, &AppModel::changed, this, &MenuBarExtra::refresh);
    refresh();
}

MenuBarExtra::~MenuBarExtra() = default;

QString MenuBarExtra::accessibilityText() const {
    return model_ && model_->hasFailedSessions() ? QStringLiteral("Ploverkit has a failed script")
                                                 : QStringLiteral("Ploverkit is running scripts");
}

void MenuBarExtra::showMonitor() {
    monitor_->adjustSize();
    const QSize size = monitor_->size();
    // Beside the icon when the tray tells where it is, else at the pointer.
    const QRect icon = trayIcon_->geometry();
    const QPoint anchor = icon.isValid() ? icon.bottomLeft() : QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(anchor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    QPoint place = anchor + QPoint(0, 4);
    if (screen) {
        const QRect area = screen->availableGeometry();
        if (place.y() + size.height() > area.bottom())
            place.setY((icon.isValid() ? icon.top() : anchor.y()) - size.height() - 4);
        place.setX(
            std::clamp(place.x(), area.left(), std::max(area.left(), area.right() - size.width())));
        place.setY(
            std::clamp(place.y(), area.top(), std::max(area.top(), area.bottom() - size.height())));
    }
    monitor_->move(place);
    monitor_->show();
    monitor_->raise();
    monitor_->activateWindow();
}

void MenuBarExtra::refresh() {
    const bool inserted = model_ && !model_->menuBarWorkspaces().isEmpty();
    trayIcon_->setToolTip(accessibilityText());
    if (inserted == isInserted_)
        return;
    isInserted_ = inserted;
    trayIcon_->setVisible(inserted);
    if (!inserted)
        monitor_->hide();
    Q_EMIT insertedChanged(inserted);
}

} // namespace ploverkit
