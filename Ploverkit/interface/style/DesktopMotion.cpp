#include "Ploverkit/interface/style/DesktopMotion.h"

#include "Ploverkit/model/QtFolderPaths.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

namespace ploverkit {

namespace {

constexpr int kGsettingsTimeoutMilliseconds = 3000;

// GTK writes "true"/"false" or "1"/"0".
std::optional<bool> readBoolean(const QString& text) {
    const QString word = text.trimmed().toLower();
    if (word == QLatin1String("true") || word == QLatin1String("1"))
        return true;
    if (word == QLatin1String("false") || word == QLatin1String("0"))
        return false;
    return std::nullopt;
}

std::optional<bool> gtkSetting(const QString& file) {
    if (!QFileInfo(file).isFile())
        return std::nullopt;
    const QSettings settings(file, QSettings::IniFormat);
    const QVariant value = settings.value(QStringLiteral("Settings/gtk-enable-animations"));
    return value.isValid() ? readBoolean(value.toString()) : std::nullopt;
}

std::optional<bool> kdeSetting(const QString& file) {
    if (!QFileInfo(file).isFile())
        return std::nullopt;
    const QSettings settings(file, QSettings::IniFormat);
    const QVariant value = settings.value(QStringLiteral("KDE/AnimationDurationFactor"));
    if (!value.isValid())
        return std::nullopt;
    bool number = false;
    const double factor = value.toString().toDouble(&number);
    if (!number)
        return std::nullopt;
    return factor > 0;
}

void setAnimations(bool enabled) {
    QApplication::setEffectEnabled(Qt::UI_General, enabled);
}

// GNOME keeps the setting in dconf; gsettings reads it. Answered later: the window never
// waits for it.
void askGnome() {
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (gsettings.isEmpty())
        return;
    auto* process = new QProcess(qApp);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, [process](int code) {
        process->deleteLater();
        if (code != 0)
            return;
        if (const auto enabled = readBoolean(QString::fromUtf8(process->readAllStandardOutput())))
            setAnimations(*enabled);
    });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart)
                             process->deleteLater();
                     });
    QTimer::singleShot(kGsettingsTimeoutMilliseconds, process, [process] { process->kill(); });
    process->start(gsettings, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                               QStringLiteral("enable-animations")});
}

} // namespace

bool isReduceMotionOn() {
    return !QApplication::isEffectEnabled(Qt::UI_General);
}

std::optional<bool> desktopAnimationsFromFiles(const QString& configHome) {
    if (configHome.isEmpty())
        return std::nullopt;
    const QDir folder(configHome);
    // Off anywhere wins: each file is one desktop's switch.
    std::optional<bool> answer;
    for (const auto& setting : {gtkSetting(folder.filePath(QStringLiteral("gtk-3.0/settings.ini"))),
                                gtkSetting(folder.filePath(QStringLiteral("gtk-4.0/settings.ini"))),
                                kdeSetting(folder.filePath(QStringLiteral("kdeglobals")))}) {
        if (!setting)
            continue;
        if (!*setting)
            return false;
        answer = true;
    }
    return answer;
}

void followDesktopAnimationSetting() {
    // A theme that reports the effects on (KDE's) is believed as it is.
    if (QApplication::isEffectEnabled(Qt::UI_General))
        return;
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty())
        configHome = homeFolderPath() + QStringLiteral("/.config");
    const std::optional<bool> files = desktopAnimationsFromFiles(configHome);
    setAnimations(files.value_or(true));
    if (!files)
        askGnome();
}

} // namespace ploverkit
