#include "Ploverkit/model/FilePreferencesStore.h"

#include "Ploverkit/base/HomeFolder.h"
#include "Ploverkit/base/UniqueFd.h"
#include "Ploverkit/model/AtomicFileWrite.h"
#include "Ploverkit/model/ModelLogging.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QtDebug>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

namespace ploverkit {

namespace {

// The folder holds nothing but this user's settings.
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

QString homeFolder(const QProcessEnvironment& environment) {
    const QByteArray home = QFile::encodeName(environment.value(QStringLiteral("HOME")));
    return QFile::decodeName(homeFolderFrom(home.toStdString()).c_str());
}

// Reads the whole file. Returns no value when the file does not exist; `error` is set
// when it exists but cannot be read.
std::optional<QByteArray> readWholeFile(const QString& path, int& error) {
    error = 0;
    const UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        if (errno != ENOENT)
            error = errno;
        return std::nullopt;
    }
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count == 0)
            return bytes;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return std::nullopt;
        }
        bytes.append(buffer, count);
    }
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
    load();
}

QJsonValue FilePreferencesStore::value(const QString& key) const {
    return values_.value(key);
}

void FilePreferencesStore::setValue(const QString& key, const QJsonValue& newValue) {
    if (newValue.isUndefined())
        values_.remove(key);
    else
        values_.insert(key, newValue);
    save();
}

void FilePreferencesStore::load() {
    int readError = 0;
    const std::optional<QByteArray> bytes = readWholeFile(filePath_, readError);
    if (!bytes && readError == 0)
        return; // No file yet: every preference has its default.

    QString problem;
    if (bytes) {
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(*bytes, &parseError);
        if (parseError.error != QJsonParseError::NoError)
            problem = parseError.errorString();
        else if (!document.isObject())
            problem = QStringLiteral("the file holds no JSON object");
        else
            values_ = document.object();
    } else {
        problem = QString::fromLocal8Bit(std::strerror(readError));
    }
    if (problem.isEmpty())
        return;

    // Move the unusable file aside instead of overwriting it on the next change, so the
    // person can still recover what it held.
    const QString aside = filePath_ + QStringLiteral(".corrupt");
    if (::rename(QFile::encodeName(filePath_).constData(), QFile::encodeName(aside).constData()) ==
        0)
        qCWarning(lcModel,
                  "Ploverkit couldn't read its preferences (%s); the file was moved to %s and "
                  "the defaults are used.",
                  qUtf8Printable(problem), qUtf8Printable(aside));
    else
        qCWarning(lcModel,
                  "Ploverkit couldn't read its preferences (%s) and couldn't move the file "
                  "aside (%s); the defaults are used.",
                  qUtf8Printable(problem), std::strerror(errno));
}

void FilePreferencesStore::save() const {
    // Preference writes report nothing to the user; a failure is logged and the value
    // stays in effect for the rest of this session.
    const QString folder = QFileInfo(filePath_).path();
    if (const auto error = makeFolders(folder, kFolderMode)) {
        qCWarning(lcModel, "Ploverkit couldn't create the folder %s for its preferences: %s",
                  qUtf8Printable(folder), error.message().c_str());
        return;
    }
    const QByteArray bytes = QJsonDocument(values_).toJson(QJsonDocument::Indented);
    if (const auto error = replaceFileAtomically(filePath_, bytes, kFileMode))
        qCWarning(lcModel, "Ploverkit couldn't save its preferences to %s: %s",
                  qUtf8Printable(filePath_), error.message().c_str());
}

} // namespace ploverkit
