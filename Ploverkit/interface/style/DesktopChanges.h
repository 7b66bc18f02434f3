#pragma once

#include "Ploverkit/projects/InotifyHub.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

namespace ploverkit {

// Tells when the desktop says that its settings changed: the platform theme announces a
// change (the ThemeChange Qt hands each window, as KDE's colour scheme and the GTK theme
// do), or one of the files where desktops keep what this application reads of them is
// written anew: GTK's settings.ini, KDE's kdeglobals, GNOME's dconf database. Qt's own
// themes say nothing when the animation switch or the panel's colours change, so the files
// are the only word some desktops give. One `changed` for a burst of them, on a later turn.
// The folders are watched through the application's one inotify instance; where the system
// has no instance or watch to spare, only the desktop's own announcements count.
// Main thread only.
class DesktopChanges final : public QObject {
    Q_OBJECT

public:
    // Watches the files under `configHome` (the desktop's settings folder).
    explicit DesktopChanges(const QString& configHome, QObject* parent = nullptr);
    ~DesktopChanges() override;

    // Where the desktop keeps its settings: the user's settings folder (XDG_CONFIG_HOME).
    static QString settingsFolder();

    // The folder watched.
    const QString& configHome() const { return configHome_; }

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the watched files are now: for each, its time and size, or nothing.
    QMap<QString, QString> fingerprints() const;
    void watchWhatExists();
    void filesTouched();

    QString configHome_;
    QMap<QString, QString> fingerprints_;
    QTimer burst_;
    // After the timer they start, so that they go before it: each folder's watch by its path.
    std::map<QString, InotifyHub::Watch> folderWatches_;
};

} // namespace ploverkit
