/*
 * Keeps the script-list helpers: the section-heading test on names, the display order built from a
 * saved list of names, and the edit that moves one name within that list. Ordering and moving both
 * work on names only, so a saved order still applies after commands change; orderedScripts skips
 * saved names with no script.
 */
#include "Ploverkit/projects/ProjectScript.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace ploverkit {

namespace {

bool isHeadingPadding(QChar character) {
    return character == u':' || character == u'_' || character == u'-' || character == u' ';
}

} // namespace

// ":::" alone or ":::-_-" trims to nothing and isn't a heading; "::: Build :::" trims to "Build"
// and is.
bool ProjectScript::isSectionHeading(QStringView name) {
    if (!name.startsWith(u":::"))
        return false;
    qsizetype first = 0;
    qsizetype last = name.size();
    while (first < last && isHeadingPadding(name[first]))
        ++first;
    while (last > first && isHeadingPadding(name[last - 1]))
        --last;
    return first < last;
}

QList<ProjectScript> orderedScripts(const QStringList& savedOrder,
                                    const QList<ProjectScript>& scripts) {
    // Nothing saved: package.json order, duplicates kept.
    if (savedOrder.isEmpty())
        return scripts;

    // A name denotes the first script bearing it, as a key lookup in package.json does.
    QHash<QString, qsizetype> firstIndexByName;
    for (qsizetype index = 0; index < scripts.size(); ++index) {
        if (!firstIndexByName.contains(scripts[index].name))
            firstIndexByName.insert(scripts[index].name, index);
    }

    QList<ProjectScript> result;
    result.reserve(scripts.size());
    QSet<QString> placed;
    for (const QString& name : savedOrder) {
        const auto found = firstIndexByName.constFind(name);
        // A name saved twice is placed once, so no script is listed twice by the order.
        if (found == firstIndexByName.cend() || placed.contains(name))
            continue;
        placed.insert(name);
        result.append(scripts[*found]);
    }
    // placed holds names, so later duplicates of a placed name are dropped here, while a name
    // never saved keeps all its copies.
    for (const ProjectScript& script : scripts) {
        if (!placed.contains(script.name))
            result.append(script);
    }
    return result;
}

QStringList moveScriptName(const QString& name, const QString& target, const QStringList& order) {
    if (name == target)
        return order;
    const qsizetype from = order.indexOf(name);
    const qsizetype to = order.indexOf(target);
    if (from < 0 || to < 0)
        return order;
    QStringList result = order;
    result.removeAt(from);
    // [a,b,c,d], move a to c: remove index 0 giving [b,c,d], insert at 2 giving [b,c,a,d], after
    // c; move d to b: insert at 1 giving [a,d,b,c], before b.
    result.insert(std::min(to, result.size()), name);
    return result;
}

} // namespace ploverkit
