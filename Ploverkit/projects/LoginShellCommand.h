#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <chrono>
#include <optional>

namespace ploverkit {

// Runs `shellPath -lc command` once with exactly `environment`, standard input from
// /dev/null, standard error discarded and standard output collected while the shell runs.
// The shell gets its own session and process group and no descriptor of ours beyond the
// three standard streams. It answers the shell's standard output when the shell ends with
// status 0 within `bound`; otherwise none. A shell still running at the bound is killed
// together with its process group. The shell is always reaped before this returns.
std::optional<QByteArray> runLoginShellCommand(const QString& shellPath, const QString& command,
                                               const QMap<QString, QString>& environment,
                                               std::chrono::milliseconds bound);

} // namespace ploverkit
