/*
 * Checks the pure rules behind the sidebar's list. For each case, visibleSidebarRows takes scripts
 * and a set of hidden names and returns the entries to show, and visibleScriptCount counts the
 * scripts among them. sidebarHeadingTitle turns a heading's name into the text shown for it.
 */
#include "Ploverkit/interface/sidebar/SidebarRows.h"

#include <gtest/gtest.h>

using namespace ploverkit;

namespace {

// Each name gets the command "run NAME", so the rules are tested on names alone.
QList<ProjectScript> scriptsNamed(const QStringList& names) {
    QList<ProjectScript> scripts;
    for (const QString& name : names)
        scripts.append({name, QStringLiteral("run ") + name});
    return scripts;
}

QStringList namesOf(const QList<ProjectScript>& scripts) {
    QStringList names;
    for (const ProjectScript& script : scripts)
        names.append(script.name);
    return names;
}

// One case: its label for the failure trace, the scripts in order, the hidden names, the expected
// rows and the expected script count.
struct RowsCase {
    const char* label;
    QStringList scripts;
    QStringList hidden;
    QStringList rows;
    qsizetype count;
};

// A heading is kept only when a visible script follows it before the next heading; ":::" on its
// own is an ordinary script.
TEST(VisibleSidebarRows, KeepHeadingsOnlyOverAVisibleScriptOfTheirOwnSection) {
    const RowsCase cases[] = {
        {"hidden script in a section",
         {"a", ":::Build", "b", "c"},
         {"b"},
         {"a", ":::Build", "c"},
         2},
        {"section emptied by hiding",
         {":::Build", "b", ":::Test", "c"},
         {"b"},
         {":::Test", "c"},
         1},
        {"heading last", {"a", ":::Tail"}, {}, {"a"}, 1},
        {"two headings in a row", {":::One", ":::Two", "x"}, {}, {":::Two", "x"}, 1},
        {"three colons alone is a script", {":::", "a"}, {}, {":::", "a"}, 2},
        {"colons alone end no section", {":::Build", ":::", "b"}, {"b"}, {":::Build", ":::"}, 1},
        {"everything hidden", {":::Build", "a", "b"}, {"a", "b"}, {}, 0},
        {"a hidden name that is a heading changes nothing",
         {":::Build", "a"},
         {":::Build"},
         {":::Build", "a"},
         1},
    };
    for (const RowsCase& test : cases) {
        SCOPED_TRACE(test.label);
        // The hidden names as the set visibleSidebarRows takes.
        const QSet<QString> hidden(test.hidden.begin(), test.hidden.end());
        const QList<ProjectScript> rows = visibleSidebarRows(scriptsNamed(test.scripts), hidden);
        EXPECT_EQ(namesOf(rows), test.rows);
        EXPECT_EQ(visibleScriptCount(rows), test.count);
    }
}

TEST(VisibleSidebarRows, HeadingTitlesAreTrimmedOfColonsDashesUnderscoresAndSpacesThenUpperCased) {
    EXPECT_EQ(sidebarHeadingTitle(QStringLiteral(":::Build")), QStringLiteral("BUILD"));
    EXPECT_EQ(sidebarHeadingTitle(QStringLiteral(":::  build --")), QStringLiteral("BUILD"));
    EXPECT_EQ(sidebarHeadingTitle(QStringLiteral("::: _Dev Tools_ :")),
              QStringLiteral("DEV TOOLS"));
    // Upper-casing turns "ß" into "SS", so the title can be longer than the name.
    EXPECT_EQ(sidebarHeadingTitle(QStringLiteral(":::straße")), QStringLiteral("STRASSE"));
}

} // namespace
