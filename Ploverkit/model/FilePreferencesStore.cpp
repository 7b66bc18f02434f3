/*
 * Keeps preferences as one JSON object in a file that several running copies of the application
 * share. Each copy holds values_ (what it uses), known_ (what it last reported) and unsaved_ (its
 * pending changes, each a function of the old value). A change takes effect in memory at once;
 * save then rereads the file under its lock, replays the pending changes over it and replaces the
 * file atomically. Failed saves retry on a timer and are reported through onSaveProblem. A folder
 * watch, or polling when inotify runs out, starts a settle timer that rereads the file and reports
 * keys that differ from known_ through onChangedElsewhere.
 */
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

// A key that is missing in `after` reads as undefined and so counts as changed. The result is
// sorted for a stable order: before {a:1, b:2} and after {b:3, c:4} give [a, b, c].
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

// An undefined value is how a change removes a key.
void store(QJsonObject& values, const QString& key, const QJsonValue& value) {
    if (value.isUndefined())
        values.remove(key);
    else
        values.insert(key, value);
}

} // namespace

QString preferencesSaveFailureMessage(const QString& filePath, const QString& reason) {
    return QStringLiteral("Ploverkit couldn’t save your settings to “%1”: %2. They stay in effect "
                          "while Ploverkit runs, and Ploverkit keeps trying to save them.")
        .arg(filePath, reason);
}

// An empty or relative XDG_CONFIG_HOME is ignored in favour of ~/.config, as the XDG base
// directory specification prescribes.
QString configFolder(const QProcessEnvironment& environment) {
    const QString configured = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (configured.isEmpty() || !QDir::isAbsolutePath(configured))
        return homeFolder(environment) + QStringLiteral("/.config");
    return configured;
}

QString defaultPreferencesFilePath(const QProcessEnvironment& environment) {
    return configFolder(environment) + QStringLiteral("/Ploverkit/preferences.json");
}

QString defaultPreferencesFilePath() {
    return defaultPreferencesFilePath(QProcessEnvironment::systemEnvironment());
}

FilePreferencesStore::FilePreferencesStore(QString filePath)
    : filePath_(std::move(filePath)) {
    if (!QFileInfo(QFileInfo(filePath_).path()).isDir())
        return; // No folder yet: every preference has its default.
    // Tried once: while another copy saves, its temporary is no leftover.
    if (const PreferencesLock lock = lockPreferencesFile(filePath_); lock.fd)
        removeStaleTemporaries(filePath_);
    // An unusable file is moved aside and values_ is left as it was, so the defaults apply. known_
    // starts equal to values_, so only later outside changes are reported.
    QString problem;
    if (readFromDisk(values_, problem) == DiskState::unusable)
        moveAside(problem);
    known_ = values_;
}

FilePreferencesStore::~FilePreferencesStore() {
    if (unsaved_.empty())
        return;
    // The application is ending: one last try, which may wait a little for the lock.
    if (const auto failure = trySave(kFinalLockWait))
        qCWarning(lcModel, "Ploverkit couldn't save its preferences to %s before it ended: %s",
                  qUtf8Printable(filePath_), qUtf8Printable(failure->reason));
}

QJsonValue FilePreferencesStore::value(const QString& key) const {
    return values_.value(key);
}

// A plain set makes earlier pending changes of the key irrelevant, so they are dropped, and the
// new change ignores the old value. updateValue alone keeps earlier changes, which are then
// replayed in order over the file's value.
void FilePreferencesStore::setValue(const QString& key, const QJsonValue& newValue) {
    // Whatever this copy changed under the key before is replaced as a whole.
    std::erase_if(unsaved_, [&key](const UnsavedChange& earlier) { return earlier.key == key; });
    updateValue(key, [newValue](const QJsonValue&) { return newValue; });
}

void FilePreferencesStore::updateValue(const QString& key,
                                       const std::function<QJsonValue(const QJsonValue&)>& change) {
    // In effect at once; the file follows when it can.
    const QJsonValue changed = change(values_.value(key));
    // Both maps take the value, so this copy's own change is never reported back to it as a change
    // made elsewhere. The flag lets sayProblem repeat an identical warning once there are new
    // changes.
    store(values_, key, changed);
    store(known_, key, changed);
    unsaved_.push_back({key, change});
    changedSinceProblemSaid_ = true;
    save();
}

// Success stops the retries and withdraws any reported problem. A failure other than a busy lock
// is reported and retried after kRetryInterval. A busy lock is retried quickly and is reported
// only once it has stayed taken for kLockPatience since it was first seen.
void FilePreferencesStore::save() {
    const std::optional<SaveFailure> failure = trySave(std::chrono::milliseconds::zero());
    if (!failure) {
        lockTakenSince_.reset();
        if (retry_)
            retry_->stop();
        if (saveProblem_) {
            saveProblem_.reset();
            if (onSaveProblem)
                onSaveProblem();
        }
        return;
    }
    if (!failure->lockHeldElsewhere) {
        lockTakenSince_.reset();
        sayProblem(failure->reason);
        retryIn(kRetryInterval);
        return;
    }
    // Another copy's save takes a moment: only a lock that stays taken is a failure.
    const auto now = std::chrono::steady_clock::now();
    if (!lockTakenSince_)
        lockTakenSince_ = now;
    if (now - *lockTakenSince_ < kLockPatience) {
        retryIn(kQuickRetryInterval);
        return;
    }
    sayProblem(failure->reason);
    retryIn(kRetryInterval);
}

std::optional<FilePreferencesStore::SaveFailure>
FilePreferencesStore::trySave(std::chrono::milliseconds lockWait) {
    // With nothing pending, this succeeds without touching the disk.
    if (unsaved_.empty())
        return std::nullopt;
    const QString folder = QFileInfo(filePath_).path();
    if (const auto error = makeFolders(folder, kFolderMode))
        return SaveFailure{false, QString::fromStdString(error.message())};

    // A zero wait means a single attempt; the destructor passes kFinalLockWait.
    const PreferencesLock lock = lockPreferencesFile(filePath_, lockWait);
    if (lock.heldElsewhere)
        return SaveFailure{
            true, QStringLiteral("another program holds its lock “%1.lock”").arg(filePath_)};
    // Another copy may have changed other keys since this one last looked: start from the
    // file, not from memory, and change only this copy's keys.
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
    const QByteArray bytes = QJsonDocument(fresh).toJson(QJsonDocument::Indented);
    const std::error_code error = replaceFileAtomically(filePath_, bytes, kFileMode);
    // values_ takes the merged result even when the write fails, so this copy still sees other
    // copies' keys. unsaved_ is kept, so the next attempt replays the same changes.
    values_ = std::move(fresh);
    if (error)
        return SaveFailure{false, QString::fromStdString(error.message())};
    // The other keys read afresh are announced with the next look at the folder.
    for (const UnsavedChange& saved : unsaved_)
        store(known_, saved.key, values_.value(saved.key));
    unsaved_.clear();
    return std::nullopt;
}

// The same text is not said twice unless something changed since. A new reason, or new changes
// with the same reason, logs again and calls onSaveProblem.
void FilePreferencesStore::sayProblem(const QString& reason) {
    const QString problem = preferencesSaveFailureMessage(filePath_, reason);
    if (saveProblem_ == problem && !changedSinceProblemSaid_)
        return;
    qCWarning(lcModel, "%s", qUtf8Printable(problem));
    saveProblem_ = problem;
    changedSinceProblemSaid_ = false;
    if (onSaveProblem)
        onSaveProblem();
}

// A single one-shot timer, created when first needed. start() restarts it, so the latest delay
// wins. Its context object is the timer, which the store owns, so the timer's callback ends with
// the store.
void FilePreferencesStore::retryIn(std::chrono::milliseconds delay) {
    if (!retry_) {
        retry_ = std::make_unique<QTimer>();
        retry_->setSingleShot(true);
        QObject::connect(retry_.get(), &QTimer::timeout, retry_.get(), [this] { save(); });
    }
    retry_->start(delay);
}

void FilePreferencesStore::watchForChangesElsewhere(std::shared_ptr<InotifyHub> hub) {
    // Setting up the watch happens once; later calls return here. The folder is created first so
    // that it can be watched before any save.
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
        polling_ = PollingFileWatch::instead(
            lcModel, "its preferences in " + folder.toUtf8(), watch.error(), "the file",
            {QFile::encodeName(filePath_)}, [this] { settle_->start(); });
    } else {
        qCWarning(lcModel, "Ploverkit couldn't watch its preferences in %s: %s",
                  qUtf8Printable(folder), InotifyHub::errorText(watch.error()));
    }
    // A change made between reading the file and watching it is not missed.
    settle_->start();
}

// A missing file gives an empty object and counts as no problem. An unreadable, non-regular or
// oversized file, invalid JSON, or JSON that is not an object is unusable: `problem` gets a text
// and `values` is left untouched.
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
    // fromRawData wraps the bytes without copying them, and `bytes` lives until parsing ends.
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

// Pending changes are laid over the file's values so that this copy keeps what it changed but has
// not saved yet. Comparing against known_ reports only keys that changed elsewhere, because known_
// already holds this copy's own changes.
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

// Changes are replayed in the order they were made, each on the value the previous one left. With
// a file value of 5, two pending updates that each add 1 give 7.
void FilePreferencesStore::layUnsavedOver(QJsonObject& values) const {
    for (const UnsavedChange& unsaved : unsaved_)
        store(values, unsaved.key, unsaved.change(values.value(unsaved.key)));
}

} // namespace ploverkit
