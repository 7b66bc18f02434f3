// Reading a project's package.json with those of its workspace's packages, as package.json's
// "workspaces" and pnpm-workspace.yaml name them.
#include "Ploverkit/projects/WorkspaceGlob.h"
#include "Ploverkit/projects/WorkspacePackages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ploverkit;

namespace {

// Fixture that gives each test a fresh temporary project folder, with helpers to write files into
// it and to list what readWorkspacePackages finds there.
class WorkspacePackagesTest : public ::testing::Test {
protected:
    // readWorkspacePackages takes the root as a std::string, so the QTemporaryDir path is
    // converted here.
    std::string root() const { return directory_.path().toStdString(); }

    // Creates any missing parent folders first, so nested names such as
    // "apps/deep/site/package.json" can be written in one call. A failed open or short write stops
    // only this helper, not the calling test.
    void write(const QString& name, const QByteArray& bytes) const {
        const QString path = directory_.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // Writes a minimal package.json whose name is `name` and whose one "dev" script is "echo
    // <name>", so each package's entry can be recognised by its scripts.
    void writePackage(const QString& folder, const QByteArray& name) const {
        write(folder + "/package.json",
              R"({"name": ")" + name + R"(", "scripts": {"dev": "echo )" + name + R"("}})");
    }

    // Keeps only each entry's folder, in the order returned, so tests can check which packages
    // were read and in what order.
    std::vector<std::string> foldersRead() const {
        std::vector<std::string> folders;
        for (const PackageScripts& package : readWorkspacePackages(root()))
            folders.push_back(package.folder);
        return folders;
    }

    // The folder and everything written into it are removed when the fixture is destroyed.
    QTemporaryDir directory_;
};

} // namespace

// The cases cover the block list with comments, quoting and the '' escape inside single quotes;
// the list ending at the next top-level key ("catalog"); the flow form with a quoted comma; and
// files without an exact "packages" key giving no patterns.
TEST(PnpmWorkspaceFileTest, ReadsThePackagesListInEitherForm) {
    const struct {
        const char* yaml;
        std::vector<std::string> patterns;
    } cases[] = {
        {"packages:\n  - 'packages/*'\n  - \"apps/**\"  # the apps\n  - tools/cli # one\n"
         "  - '!**/test/**'\n",
         {"packages/*", "apps/**", "tools/cli", "!**/test/**"}},
        {"# comment\npackages:\n- a/*\n\n  # between\n- 'it''s'\ncatalog:\n  - not/this\n",
         {"a/*", "it's"}},
        {"packages: ['a/*', \"b, c\", d]  # flow\n", {"a/*", "b, c", "d"}},
        {"catalog:\n  react: ^18\n", {}},
        {"packagesExtra:\n  - x\n", {}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.yaml);
        EXPECT_EQ(pnpmWorkspacePatterns(item.yaml), item.patterns);
    }
}

TEST(WorkspaceGlobTest, PatternsMatchFolderPaths) {
    const struct {
        const char* pattern;
        const char* path;
        bool matches;
    } cases[] = {
        {"packages/*", "packages/web", true},
        {"packages/*", "packages/web/x", false},
        {"./packages/*/", "packages/web", true},
        {"**/test/**", "a/test/b", true},
        {"**/test/**", "test", true},
        {"**/test/**", "a/testing/b", false},
        {"apps/**", "apps", true},
        {"p?g/[ab]", "pkg/b", true},
        {"*", ".hidden", false},
        {"../x", "../x", false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(std::string(item.pattern) + " ~ " + item.path);
        EXPECT_EQ(workspacePatternMatches(item.pattern, item.path), item.matches);
    }
}

TEST_F(WorkspacePackagesTest, ReadsTheProjectFirstThenThePackagesThatItsWorkspacesName) {
    write("package.json", R"({"name": "root", "version": "1.0.0",
        "workspaces": ["packages/*", "!packages/skipped", "../outside", "/abs"],
        "scripts": {"dev": "pnpm -r dev", "n": 1}})");
    write("pnpm-workspace.yaml", "packages:\n  - 'apps/**'\n");
    writePackage("packages/web", "web");
    writePackage("packages/skipped", "skipped");
    write("packages/empty/README", "no package here");
    write("packages/broken/package.json", "{ not json");
    writePackage("packages/node_modules", "modules");
    writePackage("apps/deep/site", "site");
    writePackage("apps/.hidden/x", "hidden");
    writePackage("apps/deep/node_modules/dep", "dep");

    const std::vector<PackageScripts> packages = readWorkspacePackages(root());
    ASSERT_FALSE(packages.empty());
    // The root's entry has an empty folder, and the script whose value is the number 1 is left
    // out, leaving only "dev".
    EXPECT_EQ(packages.front(), (PackageScripts{"", "root", "1.0.0", {{"dev", "pnpm -r dev"}}}));
    EXPECT_EQ(foldersRead(), (std::vector<std::string>{"", "packages/web", "apps/deep/site"}));
    EXPECT_EQ(packages.back(),
              (PackageScripts{"apps/deep/site", "site", "", {{"dev", "echo site"}}}));
}

// Yarn's object form is read through its "packages" list, and its "nohoist" key has no effect on
// which folders are found.
TEST_F(WorkspacePackagesTest, YarnsObjectFormAndAProjectWithoutWorkspaces) {
    write("package.json", R"({"workspaces": {"packages": ["libs/*"], "nohoist": ["**"]}})");
    writePackage("libs/a", "a");
    EXPECT_EQ(foldersRead(), (std::vector<std::string>{"", "libs/a"}));

    // Overwriting package.json without "workspaces" leaves only the root entry, even though libs/a
    // is still on disk.
    write("package.json", R"({"scripts": {"dev": "vite"}})");
    EXPECT_EQ(foldersRead(), (std::vector<std::string>{""}));

    // An unreadable project still has its entry, which the run's own script fills in.
    write("package.json", "[]");
    // "[]" is valid JSON but not an object, and still yields exactly one default-constructed
    // entry.
    EXPECT_EQ(readWorkspacePackages(root()), (std::vector<PackageScripts>{PackageScripts{}}));
}
