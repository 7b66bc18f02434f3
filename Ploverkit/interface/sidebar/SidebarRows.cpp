/*
 * Derives what the sidebar lists from the workspace's display order and hidden set, and how the
 * header counts it. It also shapes heading titles and decides whether scripts can be run. The row
 * list drops hidden scripts and every heading left without a visible script below it.
 */
#include "Ploverkit/interface/sidebar/SidebarRows.h"

#include "Ploverkit/model/ProjectWorkspace.h"

#include <vector>

namespace ploverkit {

QList<ProjectScript> visibleSidebarRows(const QList<ProjectScript>& displayOrder,
                                        const QSet<QString>& hiddenScriptIDs) {
    std::vector<bool> keep(std::size_t(displayOrder.size()), false);
    bool sectionHasVisibleScript = false;
    // Example: [H1, a, H2, b] with b hidden. b is dropped and the flag stays false, so H2 is
    // dropped and the flag reset. a is kept and sets the flag, so H1 is kept, giving [H1, a].
    // Scripts before the first heading keep their own visibility, and no heading reads the flag
    // they set.
    for (qsizetype index = displayOrder.size() - 1; index >= 0; --index) {
        const ProjectScript& script = displayOrder[index];
        if (script.isSectionHeading()) {
            keep[std::size_t(index)] = sectionHasVisibleScript;
            sectionHasVisibleScript = false;
        } else {
            // Hidden entries are matched by the script's name.
            const bool visible = !hiddenScriptIDs.contains(script.name);
            keep[std::size_t(index)] = visible;
            sectionHasVisibleScript = sectionHasVisibleScript || visible;
        }
    }
    QList<ProjectScript> rows;
    for (qsizetype index = 0; index < displayOrder.size(); ++index)
        if (keep[std::size_t(index)])
            rows.append(displayOrder[index]);
    return rows;
}

QList<ProjectScript> visibleSidebarRows(const ProjectWorkspace& workspace) {
    return visibleSidebarRows(workspace.displayOrder(), workspace.hiddenScriptIDs());
}

qsizetype visibleScriptCount(const QList<ProjectScript>& rows) {
    qsizetype count = 0;
    for (const ProjectScript& row : rows)
        count += row.isSectionHeading() ? 0 : 1;
    return count;
}

QString sidebarHeadingTitle(const QString& name) {
    const auto trimmed = [](QChar character) {
        return character == u':' || character == u'_' || character == u'-' || character == u' ';
    };
    qsizetype start = 0;
    qsizetype end = name.size();
    // "--- Build: " becomes "BUILD". A name made only of trimmed characters gives an empty title.
    while (start < end && trimmed(name[start]))
        ++start;
    while (end > start && trimmed(name[end - 1]))
        --end;
    return name.mid(start, end - start).toUpper();
}

bool canRunScripts(const ProjectWorkspace& workspace) {
    return workspace.managerOverride().has_value() ||
           workspace.project().detectedManager.has_value();
}

} // namespace ploverkit
