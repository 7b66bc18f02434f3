#include "Ploverkit/interface/style/DesktopChanges.h"

#include "Ploverkit/model/FilePreferencesStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <sys/inotify.h>

namespace ploverkit {

namespace {

// A burst of writes (an editor's save, a settings tool's several keys) tells once.
constexpr int kBurstMilliseconds = 150;

// The files desktops keep these settings in, under the settings folder.
const char* const kSettingsFiles[] = {"gtk-3.0/settings.ini", "gtk-4.0/settings.ini", "kdeglobals",
                                      "dconf/user"};
// The folders they live in: a folder's watch hears a file in it written in place, replaced
// by another (as most tools save), created or removed, and a folder created in it.
const char* const kSettingsFolders[] = {".", "gtk-3.0", "gtk-4.0", "dconf"};
constexpr std::uint32_t kFolderEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE |
                                        IN_DELETE | IN_MOVE | IN_DELETE_SELF | IN_MOVE_SELF |
                                        IN_ONLYDIR;

} // namespace

DesktopChanges::DesktopChanges(const QString& configHome, QObject* parent)
    : QObject(parent)
    , configHome_(configHome) {
    burst_.setSingleShot(true);
    burst_.setInterval(kBurstMilliseconds);
    connect(&burst_, &QTimer::timeout, this, &DesktopChanges::changed);
    watchWhatExists();
    fingerprints_ = fingerprints();
    qApp->installEventFilter(this);
}

DesktopChanges::~DesktopChanges() = default;

QString DesktopChanges::settingsFolder() {
    return configFolder(QProcessEnvironment::systemEnvironment());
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
    for (const char* folder : kSettingsFolders) {
        const QString path = QDir::cleanPath(home.filePath(QString::fromLatin1(folder)));
        if (folderWatches_.contains(path) || !QFileInfo(path).isDir())
            continue;
        auto watch = InotifyHub::shared()->watch(
            QFile::encodeName(path), kFolderEvents, [this, path](const InotifyHub::Event& event) {
                // A folder that went is watched again once it is back.
                if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF))
                    QTimer::singleShot(0, this, [this, path] {
                        folderWatches_.erase(path);
                        filesTouched();
                    });
                else
                    filesTouched();
            });
        if (watch)
            folderWatches_.emplace(path, std::move(watch).value());
    }
}

void DesktopChanges::filesTouched() {
    // A settings folder made since is watched from now on.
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
