#include "Ploverkit/model/FilePreferencesStore.h"

#include "Ploverkit/base/HomeFolder.h"
#include "Ploverkit/base/RegularFileRead.h"
#include "Ploverkit/base/UniqueFd.h"
#include "Ploverkit/model/AtomicFileWrite.h"
#include "Ploverkit/model/ModelLogging.h"
#include "Ploverkit/model/PreferencesFileHousekeeping.h"
#include "Ploverkit/projects/PollingFileWatch.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>
#include <QTimer>
#include <QtDebug>
#include <pwd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace ploverkit {

namespace {

// The folder holds nothing but this user's settings.
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;
// A save is a burst of events in the folder (the temporary, its rename); one look after it.
constexpr int kSettleMilliseconds = 50;

QString homeFolder(const QProcessEnvironment& environment) {
    const QByteArray home = QFile::encodeName(environment.value(QStringLiteral("HOME")));
    return QFile::decodeName(homeFolderFrom(home.toStdString()).c_str());
}

QStringList keysThatDiffer(const QJsonObject& before, const QJsonObject& after) {
    QSet<QString> keys;
    for (auto it = before.begin(); it != before.end(); ++it)
        if (after.value(it.key()) != it.value())
            keys.insert(it.key());
    for (auto it = after.begin(); it != after.end(); ++it)
        if (!before.contains(it.key()))
            keys.insert(it.key());
    QStringList sorted(keys.begin(), keys.end());
    sorted.sort();
    return sorted;
}

void store(QJsonObject& values, const QString& key, const QJsonValue& value) {
    if (value.isUndefined())
        values.remove(key);
    else
        values.insert(key, value);
}

} // namespace

QString defaultPreferencesFilePath(const QProcessEnvironment& environment) {
    QString configFolder = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (configFolder.isEmpty() || !QDir::isAbsolutePath(configFolder))
        configFolder = homeFolder(environment) + QStringLiteral("/.config");
    return configFolder + QStringLiteral("/Ploverkit/preferences.json");
}

QString defaultPreferencesFilePath() {
    return defaultPreferencesFilePath(QProcessEnvironment::systemEnvironment());
}

FilePreferencesStore::FilePreferencesStore(QString filePath)
    : filePath_(std::move(filePath)) {
    if (!QFileInfo(QFileInfo(filePath_).path()).isDir())
        return; // No folder yet: every preference has its default.
    const UniqueFd lock = lockPreferencesFile(filePath_);
    if (lock)
        removeStaleTemporaries(filePath_);
    QString problem;
    if (readFromDisk(values_, problem) == DiskState::unusable)
        moveAside(problem);
    known_ = values_;
}

FilePreferencesStore::~FilePreferencesStore() = default;

QJsonValue FilePreferencesStore::value(const QString& key) const {
    return values_.value(key);
}

void FilePreferencesStore::setValue(const QString& key, const QJsonValue& newValue) {
    updateValue(key, [&newValue](const QJsonValue&) { return newValue; });
}

void FilePreferencesStore::updateValue(const QString& key,
                                       const std::function<QJsonValue(const QJsonValue&)>& change) {
    // Preference writes report nothing to the user; a failure is logged and the value
    // stays in effect for the rest of this session.
    const QString folder = QFileInfo(filePath_).path();
    if (const auto error = makeFolders(folder, kFolderMode)) {
        qCWarning(lcModel, "Ploverkit couldn't create the folder %s for its preferences: %s",
                  qUtf8Printable(folder), error.message().c_str());
        const QJsonValue changed = change(values_.value(key));
        store(values_, key, changed);
        store(known_, key, changed);
        unsaved_.insert(key, changed);
        return;
    }

    const UniqueFd lock = lockPreferencesFile(filePath_);
    // Another copy may have changed other keys since this one last looked: start from the
    // file, not from memory, and change only this key.
    QJsonObject fresh;
    QString problem;
    switch (readFromDisk(fresh, problem)) {
    case DiskState::read:
    case DiskState::missing:
        break;
    case DiskState::unusable:
        moveAside(problem);
        fresh = values_; // the best this copy knows
        break;
    }
    layUnsavedOver(fresh);
    const QJsonValue changed = change(fresh.value(key));
    store(fresh, key, changed);
    const QByteArray bytes = QJsonDocument(fresh).toJson(QJsonDocument::Indented);
    if (const auto error = replaceFileAtomically(filePath_, bytes, kFileMode)) {
        qCWarning(lcModel, "Ploverkit couldn't save its preferences to %s: %s",
                  qUtf8Printable(filePath_), error.message().c_str());
        unsaved_.insert(key, changed);
    } else {
        unsaved_.clear();
    }
    values_ = std::move(fresh);
    // The other keys read afresh are announced with the next look at the folder.
    store(known_, key, changed);
}

void FilePreferencesStore::watchForChangesElsewhere(std::shared_ptr<InotifyHub> hub) {
    if (settle_)
        return;
    const QString folder = QFileInfo(filePath_).path();
    if (const auto error = makeFolders(folder, kFolderMode)) {
        qCWarning(lcModel, "Ploverkit couldn't watch its preferences in %s: %s",
                  qUtf8Printable(folder), error.message().c_str());
        return;
    }
    settle_ = std::make_unique<QTimer>();
    settle_->setSingleShot(true);
    settle_->setInterval(kSettleMilliseconds);
    QObject::connect(settle_.get(), &QTimer::timeout, settle_.get(),
                     [this] { takeChangesElsewhere(); });
    // Another copy replaces the file by renaming a new one over it, or removes it.
    constexpr std::uint32_t kFolderEvents =
        IN_ATTRIB | IN_MOVE | IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    auto watch = hub->watch(QFile::encodeName(folder), kFolderEvents,
                            [this](const InotifyHub::Event&) { settle_->start(); });
    if (watch) {
        folderWatch_ = std::move(watch).value();
    } else if (InotifyHub::isOutOfResources(watch.error())) {
        static_assert(PollingFileWatch::kInterval == std::chrono::seconds(2));
        qCWarning(lcModel,
                  "Ploverkit can't watch its preferences in %s: %s. It looks at the file every 2 "
                  "seconds instead.",
                  qUtf8Printable(folder), InotifyHub::errorText(watch.error()));
        polling_ = std::make_unique<PollingFileWatch>(
            QList<QByteArray>{QFile::encodeName(filePath_)}, [this] { settle_->start(); });
    } else {
        qCWarning(lcModel, "Ploverkit couldn't watch its preferences in %s: %s",
                  qUtf8Printable(folder), InotifyHub::errorText(watch.error()));
    }
    // A change made between reading the file and watching it is not missed.
    settle_->start();
}

FilePreferencesStore::DiskState FilePreferencesStore::readFromDisk(QJsonObject& values,
                                                                   QString& problem) const {
    auto read = readRegularFile(QFile::encodeName(filePath_).constData(), kMaxFileSize);
    if (const auto* failure = std::get_if<RegularFileFailure>(&read)) {
        if (*failure == RegularFileFailure::missing) {
            values = {};
            return DiskState::missing;
        }
        problem = QStringLiteral("it is no regular file of at most 16 MiB, or can't be read");
        return DiskState::unusable;
    }
    const std::string& bytes = std::get<std::string>(read);
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        problem = parseError.errorString();
        return DiskState::unusable;
    }
    if (!document.isObject()) {
        problem = QStringLiteral("the file holds no JSON object");
        return DiskState::unusable;
    }
    values = document.object();
    return DiskState::read;
}

void FilePreferencesStore::moveAside(const QString& problem) const {
    // Moved aside instead of overwritten on the next change, so the person can still
    // recover what it held.
    if (const auto aside = movePreferencesFileAside(filePath_))
        qCWarning(lcModel,
                  "Ploverkit couldn't read its preferences (%s); the file was moved to %s and "
                  "the defaults are used.",
                  qUtf8Printable(problem), qUtf8Printable(*aside));
    else
        qCWarning(lcModel,
                  "Ploverkit couldn't read its preferences (%s) and couldn't move the file "
                  "aside; the defaults are used.",
                  qUtf8Printable(problem));
}

void FilePreferencesStore::takeChangesElsewhere() {
    QJsonObject fresh;
    QString problem;
    // A file that is unusable now is left for the next save to move aside.
    if (readFromDisk(fresh, problem) == DiskState::unusable)
        return;
    layUnsavedOver(fresh);
    values_ = std::move(fresh);
    const QStringList keys = keysThatDiffer(known_, values_);
    known_ = values_;
    if (!keys.isEmpty() && onChangedElsewhere)
        onChangedElsewhere(keys);
}

void FilePreferencesStore::layUnsavedOver(QJsonObject& values) const {
    for (auto it = unsaved_.begin(); it != unsaved_.end(); ++it)
        store(values, it.key(), it.value());
}

} // namespace ploverkit
