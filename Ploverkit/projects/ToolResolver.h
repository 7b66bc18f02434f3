#pragma once

#include "Ploverkit/projects/PackageManager.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace ploverkit {

// A package manager's executable found on the tool path, with the environment its runs
// start from (a run sets its own colour and terminal variables on top).
struct ResolvedTool {
    // Absolute path of the executable file.
    QString executableURL;
    QMap<QString, QString> environment;
};

// Where package-manager executables are looked for: the login shell's PATH, the
// application's PATH, the usual version-manager, Homebrew and system folders, then the bin
// folders of installed Node versions. A value type: the application builds one at start-up
// and every workspace keeps a copy.
class ToolResolver {
public:
    // How long the login shell may take to report its PATH.
    static constexpr std::chrono::milliseconds kLoginShellProbeBound{10000};
    // Precedes the PATH in the login shell's output, so that whatever the profile prints
    // cannot be taken for it.
    static inline const QString kPathMarker = QStringLiteral("__PLOVERKIT_PATH__");

    ToolResolver(QMap<QString, QString> environment, QString home,
                 std::optional<QString> loginShellPath);

    // The application's environment at launch.
    const QMap<QString, QString>& environment() const { return environment_; }
    // The user's home folder (an absolute path).
    const QString& home() const { return home_; }
    // The PATH the login shell reported at launch; none when the probe failed.
    const std::optional<QString>& loginShellPath() const { return loginShellPath_; }

    // The ordered folders searched for tools, without repeats.
    QStringList searchDirectories() const;

    // The first executable regular file named `executableName` in the search folders, with
    // the environment for its runs; none when there is none.
    std::optional<ResolvedTool> resolve(const QString& executableName) const;
    // A package manager's executable bears the manager's raw name.
    std::optional<ResolvedTool> resolve(PackageManager manager) const {
        return resolve(rawValue(manager));
    }

    // Asks the user's login shell (`SHELL` of `environment`) for its PATH. None when the
    // shell cannot be run, fails, prints no PATH line or takes longer than `bound`.
    static std::optional<QString>
    probeLoginShellPath(const QMap<QString, QString>& environment,
                        std::chrono::milliseconds bound = kLoginShellProbeBound);

    // The PATH in the login shell's output: the rest of the first line that begins with
    // the marker.
    static std::optional<QString> pathFromProbeOutput(const QByteArray& output);

private:
    static void appendVersionBinDirectories(const QString& folder, const QString& suffix,
                                            QStringList& directories);

    QMap<QString, QString> environment_;
    QString home_;
    std::optional<QString> loginShellPath_;
};

} // namespace ploverkit
