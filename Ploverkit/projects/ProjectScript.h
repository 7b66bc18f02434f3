#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstddef>
#include <functional>

namespace ploverkit {

// One member of the "scripts" object of package.json. The name identifies the script
// within its project and keys its run in the workspace.
struct ProjectScript {
    QString name;
    QString command;

    const QString& id() const { return name; }

    // A heading titles a section of the sidebar and is never run, counted, hidden or
    // offered to agents: its name begins with ":::" and keeps some text once every ':',
    // '_', '-' and ' ' is trimmed from both ends.
    bool isSectionHeading() const { return isSectionHeading(name); }
    static bool isSectionHeading(QStringView name);

    friend bool operator==(const ProjectScript&, const ProjectScript&) = default;
};

inline size_t qHash(const ProjectScript& script, size_t seed = 0) {
    return qHashMulti(seed, script.name, script.command);
}

// The scripts in display order under a saved custom order of names: first the scripts the
// order names, in its order (a name denotes the first script bearing it and is placed
// once), then every script not yet placed, in package.json order. An empty order leaves
// `scripts` as they are, duplicates included.
QList<ProjectScript> orderedScripts(const QStringList& savedOrder,
                                    const QList<ProjectScript>& scripts);

// Moves `name` to the place `target` holds in `order` (just before it when moving up, just
// after it when moving down). Unchanged when the two are equal or either is absent.
QStringList moveScriptName(const QString& name, const QString& target, const QStringList& order);

} // namespace ploverkit

template <> struct std::hash<ploverkit::ProjectScript> {
    size_t operator()(const ploverkit::ProjectScript& script) const noexcept {
        return ploverkit::qHash(script);
    }
};
