#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace ploverkit {

// The files an update replaces, where `cmake --install` put them under one prefix: the
// executable, the application library, the desktop entry and the icon.
struct UpdateLayout {
    QString prefix;
    // Relative to the prefix; the executable last, so it is the last file replaced.
    QStringList files;

    // The layout this build installs under `prefix`.
    static UpdateLayout forPrefix(const QString& prefix);
    // The layout of the installation that holds `executablePath`, when the executable sits
    // where an install puts it.
    static std::optional<UpdateLayout> ofExecutable(const QString& executablePath);

    QString executablePath() const;
    // Why the installed files cannot be replaced by this user (one sentence), or none.
    std::optional<QString> whyNotReplaceable() const;
};

} // namespace ploverkit
