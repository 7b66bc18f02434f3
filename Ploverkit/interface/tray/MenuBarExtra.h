#pragma once

#include "Ploverkit/model/AppModel.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QSystemTrayIcon;

namespace ploverkit {

// The tray item: present exactly while some open project has a run worth watching (active,
// failed, or a project terminal running a command), with a tooltip that says whether a
// script failed. Activating it brings the main window back.
class MenuBarExtra final : public QObject {
    Q_OBJECT

public:
    MenuBarExtra(AppModel& model, std::function<void()> showMainWindow, QObject* parent = nullptr);
    ~MenuBarExtra() override;

    // Whether the item is in the tray (the rule, whether or not a tray exists).
    bool isInserted() const { return isInserted_; }
    QString accessibilityText() const;

Q_SIGNALS:
    void insertedChanged(bool inserted);

private:
    void refresh();

    QPointer<AppModel> model_;
    std::function<void()> showMainWindow_;
    std::unique_ptr<QSystemTrayIcon> trayIcon_;
    bool isInserted_ = false;
};

} // namespace ploverkit
