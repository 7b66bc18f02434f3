/*
 * Expands a leading tilde in a path: a bare "~" uses the given home, "~name" looks the user up in
 * the password database, and an unknown user leaves the path unchanged.
 */
#include "Ploverkit/projects/TildeExpansion.h"

#include <optional>
#include <pwd.h>
#include <vector>

namespace ploverkit {

namespace {

std::optional<QString> homeOfUser(const QString& name) {
    // A fixed buffer: an entry needing more space makes the lookup fail, and the path is then kept
    // as given.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwnam_r(name.toLocal8Bit().constData(), &entry, buffer.data(), buffer.size(),
                     &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr)
        return std::nullopt;
    return QString::fromLocal8Bit(found->pw_dir);
}

} // namespace

QString expandTilde(const QString& path, const QString& home) {
    if (!path.startsWith(u'~'))
        return path;
    const qsizetype slash = path.indexOf(u'/');
    // "~bob/src" gives slash 4, user "bob", rest "/src"; "~" gives an empty user and empty rest,
    // so just home.
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : path.mid(slash);
    if (user.isEmpty())
        return home + rest;
    if (const std::optional<QString> userHome = homeOfUser(user))
        return *userHome + rest;
    return path;
}

} // namespace ploverkit
