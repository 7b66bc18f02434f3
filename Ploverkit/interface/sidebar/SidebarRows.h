#pragma once

#include "Ploverkit/projects/ProjectScript.h"

#include <QList>
#include <QSet>
#include <QString>

namespace ploverkit {

class ProjectWorkspace;

// The rows the sidebar lists, from scripts in display order: every script that isn't
// hidden, and each heading whose section (up to the next heading) still has one. Linear:
// one walk from the end carries whether the section below has a visible script.
QList<ProjectScript> visibleSidebarRows(const QList<ProjectScript>& displayOrder,
                                        const QSet<QString>& hiddenScriptIDs);
QList<ProjectScript> visibleSidebarRows(const ProjectWorkspace& workspace);

// The rows that are scripts, not headings.
qsizetype visibleScriptCount(const QList<ProjectScript>& rows);

// A heading as the sidebar titles it: ':', '_', '-' and spaces trimmed from both ends,
// upper case.
QString sidebarHeadingTitle(const QString& name);

// Whether the workspace has a package manager to run scripts with: one chosen by hand, or
// else the detected one.
bool canRunScripts(const ProjectWorkspace& workspace);

} // namespace ploverkit
