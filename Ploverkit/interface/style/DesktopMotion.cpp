/*
 * Decides whether Qt's general UI effects, and so the window's animations, are on.
 * desktopAnimationsFromFiles reads GTK's and KDE's switches from the settings folder, and
 * DesktopAnimationSetting applies that answer on construction and on each DesktopChanges::changed.
 * When the files say nothing it asks gsettings in the background and applies its answer later.
 * isReduceMotionOn reads back the flag that setAnimations writes.
 */
#include "Ploverkit/interface/style/DesktopMotion.h"

#include "Ploverkit/interface/style/DesktopChanges.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

namespace ploverkit {

namespace {

// After this time the gsettings process is killed, so a hung call never leaves an answer pending.
constexpr int kGsettingsTimeoutMilliseconds = 3000;

// GTK writes "true"/"false" or "1"/"0".
std::optional<bool> readBoolean(const QString& text) {
    // Trimmed and lower-cased, so " TRUE\n" reads as true; any other word, such as "yes", gives no
    // answer.
    const QString word = text.trimmed().toLower();
    if (word == QLatin1String("true") || word == QLatin1String("1"))
        return true;
    if (word == QLatin1String("false") || word == QLatin1String("0"))
        return false;
    return std::nullopt;
}

// A missing file or key gives no answer, so that desktop's switch is skipped.
std::optional<bool> gtkSetting(const QString& file) {
    if (!QFileInfo(file).isFile())
        return std::nullopt;
    const QSettings settings(file, QSettings::IniFormat);
    const QVariant value = settings.value(QStringLiteral("Settings/gtk-enable-animations"));
    return value.isValid() ? readBoolean(value.toString()) : std::nullopt;
}

// AnimationDurationFactor scales animation times: 0 means off and any positive factor means on, so
// "0.5" gives true and "0" false; text that is not a number gives no answer.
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

// This is the one flag that isReduceMotionOn reads and that the constructor's check of the theme
// sees.
void setAnimations(bool enabled) {
    QApplication::setEffectEnabled(Qt::UI_General, enabled);
}

} // namespace

bool isReduceMotionOn() {
    return !QApplication::isEffectEnabled(Qt::UI_General);
}

// For example, GTK 3 saying "true" and kdeglobals saying factor 0 gives false. GTK saying "true"
// with no KDE key gives true. Three missing files give no answer.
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

DesktopAnimationSetting::DesktopAnimationSetting(DesktopChanges& changes, QObject* parent)
    : QObject(parent)
    , configHome_(changes.configHome())
    , isBelievingTheTheme_(QApplication::isEffectEnabled(Qt::UI_General)) {
    connect(&changes, &DesktopChanges::changed, this, &DesktopAnimationSetting::read);
    read();
}

DesktopAnimationSetting::~DesktopAnimationSetting() {
    // Stops a gsettings call still running; the process is a child of this object.
    if (gnomeAnswer_)
        gnomeAnswer_->kill();
}

void DesktopAnimationSetting::read() {
    // A theme that reported the effects on is left alone, so neither the files nor gsettings are
    // read.
    if (isBelievingTheTheme_)
        return;
    // An answer still out from before would overrule what is read now.
    if (gnomeAnswer_) {
        gnomeAnswer_->kill();
        gnomeAnswer_ = nullptr;
    }
    const std::optional<bool> files = desktopAnimationsFromFiles(configHome_);
    // Animations are set to on when the files are silent, until gsettings answers otherwise.
    setAnimations(files.value_or(true));
    if (!files)
        askGnome();
}

void DesktopAnimationSetting::askGnome() {
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (gsettings.isEmpty())
        return;
    // The process is a child of this object and deletes itself once it ends; gnomeAnswer_ is a
    // QPointer, so it goes null then.
    auto* process = new QProcess(this);
    gnomeAnswer_ = process;
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    connect(process, &QProcess::finished, this,
            [this, process](int code, QProcess::ExitStatus status) {
                process->deleteLater();
                // A process that read() has since replaced, a crash (which includes being killed
                // by the timeout or by read()) or a non-zero exit changes nothing.
                if (process != gnomeAnswer_ || status != QProcess::NormalExit || code != 0)
                    return;
                if (const auto enabled =
                        readBoolean(QString::fromUtf8(process->readAllStandardOutput())))
                    setAnimations(*enabled);
            });
    // A program that never starts emits no finished, so it is deleted here instead.
    connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
    // The timer has the process as its context, so it is dropped if the process is deleted first.
    QTimer::singleShot(kGsettingsTimeoutMilliseconds, process, [process] { process->kill(); });
    process->start(gsettings, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                               QStringLiteral("enable-animations")});
}

} // namespace ploverkit
