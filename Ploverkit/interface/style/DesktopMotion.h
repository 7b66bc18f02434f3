#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class QProcess;

namespace ploverkit {

class DesktopChanges;

// Reduce Motion on this desktop: Qt's general UI effects are off. The window then shows and
// hides the sidebar at once instead of sliding it.
bool isReduceMotionOn();

// What the desktop's own settings say about animations, read from its files under
// `configHome` (XDG_CONFIG_HOME): GTK's "gtk-enable-animations" and KDE's
// "AnimationDurationFactor". Empty when they say nothing.
std::optional<bool> desktopAnimationsFromFiles(const QString& configHome);

// Follows the desktop's animation setting for as long as it lives: at once, and again each
// time `changes` says the desktop's settings changed. Qt's generic platform themes
// report no UI effects at all, which means "not known" rather than "off", so the effects
// follow the desktop's own setting instead: its files under the settings folder, then
// GNOME's "enable-animations" (asked of gsettings without waiting for it); animations stay
// on when nothing says otherwise. A theme that reports the effects on (KDE's) is believed
// as it is. Main thread only.
class DesktopAnimationSetting final : public QObject {
public:
    // Reads the files under the folder `changes` watches; `changes` outlives it.
    explicit DesktopAnimationSetting(DesktopChanges& changes, QObject* parent = nullptr);
    ~DesktopAnimationSetting() override;

private:
    void read();
    // GNOME keeps the setting in dconf; gsettings reads it. Answered later: the window never
    // waits for it.
    void askGnome();

    QString configHome_;
    bool isBelievingTheTheme_;
    QPointer<QProcess> gnomeAnswer_;
};

} // namespace ploverkit
