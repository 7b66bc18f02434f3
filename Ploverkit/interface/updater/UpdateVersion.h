#pragma once

#include <QList>
#include <QStringView>
#include <optional>

namespace ploverkit {

// The numeric parts of a dotted version ("1.4.0" → 1, 4, 0); none unless every part is a
// decimal number.
std::optional<QList<int>> versionParts(QStringView version);

// Whether `offered` is newer than `current`, part by part, a missing part counting as 0
// ("1.10" is newer than "1.9", "1.4" equals "1.4.0"). A version that is not dotted numbers
// is never newer.
bool isNewerVersion(QStringView offered, QStringView current);

} // namespace ploverkit
