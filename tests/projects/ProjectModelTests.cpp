/*
 * Unit-tests the small project value types. It covers the section-heading rule for script names,
 * script equality and hashing, the ordered package managers and their raw values, run status texts
 * and activity, load error descriptions, and the two script-order helpers. Inputs to
 * orderedScripts come from scriptsNamed, and namesOf reduces results back to names so cases
 * compare as plain string lists.
 */
#include "Ploverkit/projects/PackageManager.h"
#include "Ploverkit/projects/ProjectLoadError.h"
#include "Ploverkit/projects/ProjectScript.h"
#include "Ploverkit/projects/RunStatus.h"
#include "ProjectScriptNames.h"

#include <gtest/gtest.h>
#include <unordered_set>

using namespace ploverkit;

namespace {

// Each command is derived from its name, so two scripts with the same name also have the same
// command.
QList<ProjectScript> scriptsNamed(const QStringList& names) {
    QList<ProjectScript> scripts;
    for (const QString& name : names)
        scripts.append({name, QStringLiteral("run ") + name});
    return scripts;
}

} // namespace

// Cases show a heading starts with exactly three colons at the very start, followed by something
// other than only dashes, spaces or underscores. ":::x" qualifies, while ":::", ":::- _",
// "::Build" and " ::: Build" don't. The static and member forms must agree.
TEST(ProjectScript, SectionHeadingRule) {
    const struct {
        const char* name;
        bool heading;
    } cases[] = {
        {"::: Build", true}, {":::Tests:::", true}, {"::: Lint :::", true},
        {":::x", true},      {":::", false},        {"::: ---", false},
        {":::- _", false},   {"::Build", false},    {" ::: Build", false},
        {"build", false},    {"", false},
    };
    for (const auto& testCase : cases) {
        const QString name = QString::fromUtf8(testCase.name);
        EXPECT_EQ(ProjectScript::isSectionHeading(name), testCase.heading) << testCase.name;
        EXPECT_EQ((ProjectScript{name, QStringLiteral("x")}.isSectionHeading()), testCase.heading)
            << testCase.name;
    }
}

// id() is the name alone, but equality and hashing use both fields, so the set of dev/vite twice
// plus dev/x holds two elements.
TEST(ProjectScript, EqualityAndHashCoverNameAndCommand) {
    const ProjectScript dev{QStringLiteral("dev"), QStringLiteral("vite")};
    EXPECT_EQ(dev, (ProjectScript{QStringLiteral("dev"), QStringLiteral("vite")}));
    EXPECT_NE(dev, (ProjectScript{QStringLiteral("dev"), QStringLiteral("next")}));
    EXPECT_NE(dev, (ProjectScript{QStringLiteral("build"), QStringLiteral("vite")}));
    EXPECT_EQ(dev.id(), QStringLiteral("dev"));
    std::unordered_set<ProjectScript> set{dev, dev, {QStringLiteral("dev"), QStringLiteral("x")}};
    EXPECT_EQ(set.size(), 2u);
}

// Raw values are exact lowercase names. Parsing doesn't trim, fold case or strip a version, so
// "yarn@1" gives nullopt here even though the loader accepts that form as a declaration.
TEST(PackageManager, CasesInOrderAndExactRawValues) {
    QStringList raw;
    for (const PackageManager manager : kAllPackageManagers)
        raw.append(rawValue(manager));
    EXPECT_EQ(raw, (QStringList{"bun", "pnpm", "yarn", "npm"}));
    for (const PackageManager manager : kAllPackageManagers)
        EXPECT_EQ(packageManagerFromRawValue(rawValue(manager)), manager);
    for (const char* text : {"Yarn", "yarn ", " npm", "", "yarn@1", "NPM", "pnp"})
        EXPECT_EQ(packageManagerFromRawValue(QString::fromUtf8(text)), std::nullopt) << text;
}

// Only starting, running and stopping are active. failed keeps its exit code in both text and
// equality, so failed(0) still differs from succeeded, and negative codes print with their sign.
TEST(RunStatus, TextsActivityAndEquality) {
    const struct {
        RunStatus status;
        const char* text;
        bool active;
    } cases[] = {
        {RunStatus::idle(), "", false},
        {RunStatus::starting(), "Starting", true},
        {RunStatus::running(), "Running", true},
        {RunStatus::stopping(), "Stopping", true},
        {RunStatus::succeeded(), "Done", false},
        {RunStatus::stopped(), "Stopped", false},
        {RunStatus::failed(1), "Failed (1)", false},
        {RunStatus::failed(-1), "Failed (-1)", false},
        {RunStatus::failed(130), "Failed (130)", false},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(testCase.status.statusText(), QString::fromUtf8(testCase.text));
        EXPECT_EQ(testCase.status.isActive(), testCase.active) << testCase.text;
    }
    EXPECT_EQ(RunStatus(), RunStatus::idle());
    EXPECT_EQ(RunStatus::failed(1), RunStatus::failed(1));
    EXPECT_NE(RunStatus::failed(1), RunStatus::failed(2));
    EXPECT_NE(RunStatus::failed(1), RunStatus::stopped());
    EXPECT_NE(RunStatus::failed(0), RunStatus::succeeded());
    EXPECT_EQ(RunStatus::failed(-1).exitCode(), -1);
}

// Only invalidPackageJSON takes a detail, which is appended after the colon.
TEST(ProjectLoadError, Descriptions) {
    EXPECT_EQ(ProjectLoadError::invalidPackageJSON("Unexpected token near byte 0").description(),
              QStringLiteral("This package.json file isn’t valid: Unexpected token near byte 0"));
    EXPECT_EQ(ProjectLoadError::noPackageJSON().description(),
              QStringLiteral("This folder doesn’t contain a package.json file."));
    EXPECT_EQ(ProjectLoadError::unreadablePackageJSON().description(),
              QStringLiteral("Ploverkit couldn’t read this package.json file."));
}

// Names in the saved order come first, in that order; unknown names and second mentions are
// skipped. Scripts the order doesn't name follow in file order. For example, saved c,x,a over
// a,b,c gives c,a, then b. When the order names a duplicated script, only its first script is
// placed and later ones are dropped.
TEST(ScriptOrder, OrderedScripts) {
    const struct {
        QStringList savedOrder;
        QStringList scripts;
        QStringList expected;
    } cases[] = {
        {{}, {"a", "b", "c"}, {"a", "b", "c"}},
        {{"c", "x", "a"}, {"a", "b", "c"}, {"c", "a", "b"}},
        {{"x", "y"}, {"a", "b"}, {"a", "b"}},
        {{"b"}, {}, {}},
        // Duplicate names in package.json: all listed without an order, once with one.
        {{}, {"dev", "build", "dev"}, {"dev", "build", "dev"}},
        {{"build", "dev"}, {"dev", "build", "dev"}, {"build", "dev"}},
        // A name the saved order holds twice is placed once.
        {{"b", "a", "b"}, {"a", "b", "c"}, {"b", "a", "c"}},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(namesOf(orderedScripts(testCase.savedOrder, scriptsNamed(testCase.scripts))),
                  testCase.expected)
            << testCase.savedOrder.join(',').toStdString();

    // The placed duplicate is the first script of that name.
    const QList<ProjectScript> scripts{{"dev", "first"}, {"dev", "second"}};
    // dev is placed from its first script, so the command kept is "first".
    const QList<ProjectScript> ordered = orderedScripts({"dev"}, scripts);
    ASSERT_EQ(ordered.size(), 1);
    EXPECT_EQ(ordered[0].command, QStringLiteral("first"));
}

// The moved name is taken out and put after a target that was later in the list, or before one
// that was earlier. A onto C in A,B,C gives B,C,A, and C onto A gives C,A,B. An unknown name or
// target, or a name moved onto itself, leaves the order unchanged. With duplicates, A onto C in
// A,B,A,C removes the first A and inserts after the first C, giving B,A,C,A.
TEST(ScriptOrder, MoveScriptName) {
    const struct {
        const char* name;
        const char* target;
        QStringList order;
        QStringList expected;
    } cases[] = {
        {"A", "C", {"A", "B", "C"}, {"B", "C", "A"}},
        {"C", "A", {"A", "B", "C"}, {"C", "A", "B"}},
        {"A", "B", {"A", "B", "C"}, {"B", "A", "C"}},
        {"B", "A", {"A", "B", "C"}, {"B", "A", "C"}},
        {"B", "B", {"A", "B", "C"}, {"A", "B", "C"}},
        {"X", "A", {"A", "B", "C"}, {"A", "B", "C"}},
        {"A", "X", {"A", "B", "C"}, {"A", "B", "C"}},
        // First occurrences count when a name is there twice.
        {"A", "C", {"A", "B", "A", "C"}, {"B", "A", "C", "A"}},
        {"C", "A", {"A", "C", "B", "C"}, {"C", "A", "B", "C"}},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(moveScriptName(QString::fromUtf8(testCase.name),
                                 QString::fromUtf8(testCase.target), testCase.order),
                  testCase.expected)
            << testCase.name << " onto " << testCase.target;
}
