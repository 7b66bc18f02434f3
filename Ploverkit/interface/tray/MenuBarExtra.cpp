#include "Ploverkit/interface/tray/MenuBarExtra.h"

#include "Ploverkit/interface/style/DesktopChanges.h"
#include "Ploverkit/interface/tray/MenuBarIcon.h"
#include "Ploverkit/interface/tray/MenuBarMonitor.h"
#include "Ploverkit/interface/tray/TrayPanelColor.h"
#include "Ploverkit/model/AppModel.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>

namespace ploverkit {

namespace {
// How often, and how many times, the panel is looked at after the icon goes in: the tray
// places and paints the icon in its own time.
constexpr int kPanelLookIntervalMilliseconds = 250;
constexpr int kPanelLooks = 40;
} // namespace

MenuBarExtra::MenuBarExtra(AppModel& model, std::function<void()> showMainWindow,
                           DesktopChanges* desktopChanges, QObject* parent)
    : QObject(parent)
    , model_(&model)
    , showMainWindow_(std::move(showMainWindow))
    , trayIcon_(std::make_unique<QSystemTrayIcon>())
    , ink_(menuBarInkFor(desktopSchemeWindowColor())) {
    trayIcon_->setIcon(menuBarIcon(ink_));
    panelWatch_.setInterval(kPanelLookIntervalMilliseconds);
    connect(&panelWatch_, &QTimer::timeout, this, &MenuBarExtra::readPanel);
    // The panel's colour may have changed with the desktop's.
    if (desktopChanges)
        connect(desktopChanges, &DesktopChanges::changed, this, &MenuBarExtra::watchPanel);
    monitor_ = std::make_unique<MenuBarMonitor>(model, [this] {
        monitor_->hide();
        if (showMainWindow_)
            showMainWindow_();
    });
    // A popup: it closes when the user clicks elsewhere, like a menu.
    monitor_->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    monitor_->setWindowTitle(QStringLiteral("Ploverkit"));
    // The monitor's resizes, and the icon's window: a tray that starts again (or another
    // that takes over) embeds the icon anew, in a window of its own that the application
    // hears of only as it is shown and placed.
    qApp->installEventFilter(this);
    connect(trayIcon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason) { showMonitor(); });
    connect(&model, &AppModel::changed, this, &MenuBarExtra::refresh);
    refresh();
}

MenuBarExtra::~MenuBarExtra() {
    // Members go in reverse order, the placement before the monitor and the icon: nothing
    // they do as they go may reach this filter.
    qApp->removeEventFilter(this);
}

QString MenuBarExtra::accessibilityText() const {
    return model_ && model_->hasFailedSessions() ? QStringLiteral("Ploverkit has a failed script")
                                                 : QStringLiteral("Ploverkit is running scripts");
}

void MenuBarExtra::showMonitor() {
    // Beside the icon when the tray tells where it is, else at the pointer.
    const QRect icon = trayIcon_->geometry();
    const QRect from = icon.isValid() ? icon : QRect(QCursor::pos(), QSize(1, 1));
    QScreen* screen = QGuiApplication::screenAt(from.bottomLeft());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    placement_.emplace(from, QSize(MenuBarMonitor::kWidth, monitor_->naturalHeight()),
                       screen ? screen->availableGeometry() : QRect());
    // A long list on a small screen scrolls rather than run off it.
    monitor_->setHeightLimit(placement_->heightLimit());
    monitor_->move(placement_->topLeft(monitor_->size()));
    monitor_->show();
    monitor_->raise();
    monitor_->activateWindow();
}

bool MenuBarExtra::eventFilter(QObject* watched, QEvent* event) {
    // The list changes while the monitor is open: it grows and shrinks from the edge away
    // from the icon, never off the screen.
    if (watched == monitor_.get() && event->type() == QEvent::Resize && placement_ &&
        monitor_->isVisible())
        monitor_->move(placement_->topLeft(monitor_->size()));
    else if (placesIcon(watched, event))
        watchPanel();
    return QObject::eventFilter(watched, event);
}

bool MenuBarExtra::placesIcon(QObject* watched, QEvent* event) const {
    const QEvent::Type type = event->type();
    if ((type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize) || !isInserted_ ||
        !watched->isWidgetType() || watched == monitor_.get())
        return false;
    // The icon's place is that window's place on the screen.
    const auto* window = static_cast<const QWidget*>(watched);
    return window->isWindow() &&
           QRect(window->mapToGlobal(QPoint(0, 0)), window->size()) == trayIcon_->geometry();
}

void MenuBarExtra::refresh() {
    const bool inserted = model_ && !model_->menuBarWorkspaces().isEmpty();
    trayIcon_->setToolTip(accessibilityText());
    if (inserted == isInserted_)
        return;
    isInserted_ = inserted;
    trayIcon_->setVisible(inserted);
    if (inserted) {
        watchPanel();
    } else {
        panelWatch_.stop();
        monitor_->hide();
    }
    Q_EMIT insertedChanged(inserted);
}

void MenuBarExtra::setInk(const QColor& ink) {
    if (ink == ink_)
        return;
    ink_ = ink;
    trayIcon_->setIcon(menuBarIcon(ink_));
}

void MenuBarExtra::watchPanel() {
    if (!isInserted_)
        return;
    panelLooks_ = 0;
    wasPlaced_ = false;
    panelWatch_.start();
}

void MenuBarExtra::readPanel() {
    if (++panelLooks_ >= kPanelLooks)
        panelWatch_.stop();
    // The first look that finds a place only lets the tray paint there; the next reads it.
    const QRect place = trayIcon_->geometry();
    const bool placed = place.isValid() && !place.isEmpty();
    const bool paintedSince = placed && wasPlaced_;
    wasPlaced_ = placed;
    if (!paintedSince)
        return;
    const std::optional<QColor> panel = panelColorAround(place);
    if (!panel)
        return;
    // A panel that is only starting (a desktop still coming up) may not show its own colour
    // yet: the looks go on, and the ink follows what the panel shows.
    isInkFromPanel_ = true;
    setInk(menuBarInkFor(*panel));
}

} // namespace ploverkit
