#pragma once

#include "Ploverkit/interface/tray/MonitorPlacement.h"
#include "Ploverkit/model/AppModel.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class QSystemTrayIcon;

namespace ploverkit {

class DesktopChanges;
class MenuBarMonitor;

// The tray item: present exactly while some open project has a run worth watching (active,
// failed, or a project terminal running a command), with a tooltip that says whether a
// script failed. Clicking it opens the monitor of those runs beside the icon; the monitor's
// "Open Ploverkit" brings the main window back.
class MenuBarExtra final : public QObject {
    Q_OBJECT

public:
    // With `desktopChanges` (which outlives it), the panel is looked at again each time the
    // desktop says its settings changed.
    MenuBarExtra(AppModel& model, std::function<void()> showMainWindow,
                 DesktopChanges* desktopChanges = nullptr, QObject* parent = nullptr);
    ~MenuBarExtra() override;

    // Whether the item is in the tray (the rule, whether or not a tray exists).
    bool isInserted() const { return isInserted_; }
    QString accessibilityText() const;

    // The monitor window, shown by a click on the icon.
    MenuBarMonitor& monitor() const { return *monitor_; }
    void showMonitor();
    QSystemTrayIcon& trayIcon() const { return *trayIcon_; }
    // The icon's ink: chosen from the panel the icon sits on once it can be seen, else
    // from the desktop's colour scheme. The panel is looked at again whenever the tray
    // (re-)embeds or moves the icon, as a tray that restarts does, and when the desktop
    // says its settings changed (given its DesktopChanges).
    const QColor& iconInk() const { return ink_; }
    // Whether the ink was taken from the panel itself.
    bool isInkFromPanel() const { return isInkFromPanel_; }
    // Whether the panel is being looked at now.
    bool isWatchingPanel() const { return panelWatch_.isActive(); }

Q_SIGNALS:
    void insertedChanged(bool inserted);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void setInk(const QColor& ink);
    // Looks at the panel for a while, from now on, once the tray has placed the icon.
    void watchPanel();
    void readPanel();
    // Whether `event` shows, moves or resizes the window the tray holds the icon in.
    bool placesIcon(QObject* watched, QEvent* event) const;

    QPointer<AppModel> model_;
    std::function<void()> showMainWindow_;
    std::unique_ptr<QSystemTrayIcon> trayIcon_;
    std::unique_ptr<MenuBarMonitor> monitor_;
    // Where the monitor was opened, kept while it is open.
    std::optional<MonitorPlacement> placement_;
    bool isInserted_ = false;
    QColor ink_;
    bool isInkFromPanel_ = false;
    QTimer panelWatch_;
    int panelLooks_ = 0;
    bool wasPlaced_ = false;
};

} // namespace ploverkit
