#pragma once

#include "Ploverkit/projects/ProjectScript.h"

#include <QList>
#include <QStringList>

namespace ploverkit {

// The names of `scripts`, in order.
inline QStringList namesOf(const QList<ProjectScript>& scripts) {
    QStringList names;
    for (const ProjectScript& script : scripts)
        names.append(script.name);
    return names;
}

} // namespace ploverkit
