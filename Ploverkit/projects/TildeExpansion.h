#pragma once

#include <QString>

namespace ploverkit {

// "~" and "~/..." name `home`; "~name/..." names that user's home folder (looked up with the
// re-entrant password-database call). Anything else, and a user that does not exist, is
// left as it is.
QString expandTilde(const QString& path, const QString& home);

} // namespace ploverkit
