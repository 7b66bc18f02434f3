#include "Ploverkit/interface/shared/FolderOpeners.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace ploverkit {

QString revealInFileManagerTitle() {
    return QStringLiteral("Show in File Manager");
}

void revealInFileManager(const QString& folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

const QStringList& terminalEmulatorCandidates() {
    static const QStringList candidates{QStringLiteral("x-terminal-emulator"),
                                        QStringLiteral("gnome-terminal"),
                                        QStringLiteral("konsole"),
                                        QStringLiteral("xfce4-terminal"),
                                        QStringLiteral("kitty"),
                                        QStringLiteral("alacritty"),
                                        QStringLiteral("xterm")};
    return candidates;
}

std::optional<QString> findTerminalEmulator(const QStringList& candidates) {
    for (const QString& name : candidates) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return path;
    }
    return std::nullopt;
}

bool openInTerminal(const QString& folder) {
    const auto program = findTerminalEmulator();
    if (!program)
        return false;
    // The folder is only the working directory: each terminal opens its shell there. A
    // detached start puts the terminal in a session of its own, so it outlives the
    // application and never gets the signals meant for the application's terminal.
    QProcess process;
    process.setProgram(*program);
    process.setArguments({});
    process.setWorkingDirectory(folder);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

} // namespace ploverkit
