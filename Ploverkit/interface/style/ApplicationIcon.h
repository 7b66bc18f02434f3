#pragma once

#include <QIcon>

namespace ploverkit {

// The application's icon, painted in code as the installed SVG draws it: a dark rounded
// square framed in orange, a play triangle, and a green bar below it.
const QIcon& applicationIcon();

} // namespace ploverkit
