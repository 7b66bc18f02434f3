#include "Ploverkit/interface/style/DesktopChanges.h"

#include "Ploverkit/model/QtFolderPaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileInfo>

namespace ploverkit {

namespace {

// A burst of writes (an editor's save, a settings tool's several keys) tells once.
constexpr int kBurstMilliseconds = 150;

// The files desktops keep these settings in, under the settings folder.
const char* const kSettingsFiles[] = {"gtk-3.0/settings.ini", "gtk-4.0/settings.ini", "kdeglobals",
                                      "dconf/user"};
// The folders they live in: a file replaced by another (as most tools save) or created
// later shows only in its folder.
const char* const kSettingsFolders[] = {".", "gtk-3.0", "gtk-4.0", "dconf"};

} // namespace

DesktopChanges::DesktopChanges(const QString& configHome, QObject* parent)
    : QObject(parent)
    , configHome_(configHome) {
    burst_.setSingleShot(true);
    burst_.setInterval(kBurstMilliseconds);
    connect(&burst_, &QTimer::timeout, this, &DesktopChanges::changed);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &DesktopChanges::filesTouched);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &DesktopChanges::filesTouched);
    watchWhatExists();
    fingerprints_ = fingerprints();
    qApp->installEventFilter(this);
}

DesktopChanges::~DesktopChanges() = default;

QString DesktopChanges::settingsFolder() {
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    return configured.isEmpty() ? homeFolderPath() + QStringLiteral("/.config") : configured;
}

bool DesktopChanges::eventFilter(QObject* watched, QEvent* event) {
    // Sent to every window at once: one burst.
    if (event->type() == QEvent::ThemeChange)
        burst_.start();
    return QObject::eventFilter(watched, event);
}

QMap<QString, QString> DesktopChanges::fingerprints() const {
    QMap<QString, QString> prints;
    if (configHome_.isEmpty())
        return prints;
    const QDir home(configHome_);
    for (const char* file : kSettingsFiles) {
        const QFileInfo info(home.filePath(QString::fromLatin1(file)));
        prints.insert(info.filePath(),
                      info.exists() ? QString::number(info.lastModified().toMSecsSinceEpoch()) +
                                          u'/' + QString::number(info.size())
                                    : QString());
    }
    return prints;
}

void DesktopChanges::watchWhatExists() {
    if (configHome_.isEmpty())
        return;
    const QDir home(configHome_);
    QStringList paths;
    for (const char* folder : kSettingsFolders)
        paths << QDir::cleanPath(home.filePath(QString::fromLatin1(folder)));
    for (const char* file : kSettingsFiles)
        paths << home.filePath(QString::fromLatin1(file));
    const QStringList watched = watcher_.files() + watcher_.directories();
    QStringList missing;
    for (const QString& path : paths)
        if (!watched.contains(path) && QFileInfo::exists(path))
            missing << path;
    if (!missing.isEmpty())
        watcher_.addPaths(missing);
}

void DesktopChanges::filesTouched() {
    // A replaced file is no longer watched, a new one not yet.
    watchWhatExists();
    // The settings folder changes whenever any program saves a file there: only the
    // desktop's own files count.
    QMap<QString, QString> now = fingerprints();
    if (now == fingerprints_)
        return;
    fingerprints_ = std::move(now);
    burst_.start();
}

} // namespace ploverkit
