/*
 * Parses dotted decimal versions and compares them part by part.
 */
#include "Ploverkit/interface/updater/UpdateVersion.h"

#include <algorithm>

namespace ploverkit {

std::optional<QList<int>> versionParts(QStringView version) {
    QList<int> parts;
    for (const QStringView part : version.split(u'.')) {
        // A part has at most 9 ASCII digits, so toInt never overflows an int. An empty string or
        // "1..2" yields an empty part and fails.
        if (part.isEmpty() || part.size() > 9 ||
            !std::all_of(part.begin(), part.end(),
                         [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
            return std::nullopt;
        parts.append(part.toInt());
    }
    return parts;
}

bool isNewerVersion(QStringView offered, QStringView current) {
    const auto newer = versionParts(offered);
    const auto older = versionParts(current);
    if (!newer || !older)
        return false;
    for (qsizetype i = 0; i < std::max(newer->size(), older->size()); ++i) {
        const int a = i < newer->size() ? newer->at(i) : 0;
        const int b = i < older->size() ? older->at(i) : 0;
        if (a != b)
            return a > b;
    }
    return false;
}

} // namespace ploverkit
