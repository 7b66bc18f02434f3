#pragma once

#include <QString>

namespace ploverkit {

// What a check or an install came to, as told to the person.
struct UpdateOutcome {
    enum class Kind { available, upToDate, failed };
    Kind kind = Kind::failed;
    // One sentence: "Ploverkit 1.4.0 is available.", "Ploverkit is up to date.", or what
    // went wrong.
    QString text;
    // The offered version, when one is available.
    QString version;
};

} // namespace ploverkit
