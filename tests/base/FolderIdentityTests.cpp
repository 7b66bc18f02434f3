// Path tidying, folder identity, tilde expansion and the project search: the one set of
// answers the command line, the MCP server and the application share.
#include "Ploverkit/base/FolderIdentity.h"
#include "Ploverkit/base/HomeFolder.h"
#include "Ploverkit/base/ProjectFolderSearch.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <pwd.h>
#include <string>
#include <unistd.h>

using namespace ploverkit;
namespace fs = std::filesystem;

namespace {

class TemporaryFolder {
public:
    // mkdtemp replaces the XXXXXX with a unique suffix and creates the folder.
    TemporaryFolder() {
        std::string pattern = (fs::temp_directory_path() / "ploverkit-base-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    // Removes the whole tree, so tests may leave files and links inside.
    ~TemporaryFolder() { fs::remove_all(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

void touch(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    // Writes "{}" so that package.json holds valid JSON.
    std::ofstream(path) << "{}";
}

} // namespace

TEST(FolderIdentity, StandardizedPathsDropDotsAndSlashes) {
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/a//b/./c/", "/a/b/c"},
        {"/a/b/../c", "/a/c"},
        {"/..", "/"},
        {"/../a", "/a"},
        {"a/../..", ".."},
        {"", "."},
        {"./", "."},
        {"/", "/"},
        {"a/./b//", "a/b"},
        {"../a/..", ".."},
        {"//a", "/a"},
    };
    // The cases show the root has no parent ("/.." is "/"), a relative path keeps its leading
    // "..", "" becomes "." and a doubled leading slash collapses.
    for (const auto& c : cases)
        EXPECT_EQ(standardizedPath(c.path), c.expected) << c.path;
    EXPECT_EQ(absolutePath("src/../lib", "/work/web"), "/work/web/lib");
    // An absolute path ignores the base and is only tidied.
    EXPECT_EQ(absolutePath("/x/./y", "/ignored"), "/x/y");
    EXPECT_EQ(parentFolder("/a/b"), "/a");
    EXPECT_EQ(parentFolder("/a"), "/");
    EXPECT_EQ(parentFolder("/"), std::nullopt);
    EXPECT_EQ(containingFolder("/a/b.json"), "/a");
    EXPECT_EQ(containingFolder("/b.json"), "/");
    // A bare file name lies in ".", not in "".
    EXPECT_EQ(containingFolder("b.json"), ".");
    EXPECT_EQ(containingFolder("a/b.json"), "a");
}

TEST(FolderIdentity, TheSameFolderByPathLinkOrIdentityAndMissingFoldersDiffer) {
    TemporaryFolder area;
    const std::string folder = area.path() + "/web";
    fs::create_directories(folder + "/sub");
    fs::create_directory_symlink(folder, area.path() + "/link");
    EXPECT_TRUE(isSameFolder(folder, folder + "/sub/../"));
    EXPECT_TRUE(isSameFolder(area.path() + "/link", folder));
    EXPECT_TRUE(isSameFolder(area.path() + "/link/sub", folder + "/sub"));
    EXPECT_FALSE(isSameFolder(folder, folder + "/sub"));
    // Two folders that do not exist are never the same, even with equal tidied forms missing.
    EXPECT_FALSE(isSameFolder(area.path() + "/missing1", area.path() + "/missing2"));
}

TEST(FolderIdentity, AFolderIsNamedByItsLastComponentWhateverSlashesEndIt) {
    const struct {
        const char* folder;
        const char* name;
    } cases[] = {
        {"/home/me/shop", "shop"},
        {"/home/me/shop/", "shop"},
        {"/home/me/shop//", "shop"},
        {"/home/me/shop/.", "shop"},
        {"/home/me/a/..", "me"},
        {"/", "/"},
        {"//", "/"},
        {"/ä b", "ä b"},
    };
    // "/home/me/a/.." gives "me": the path is tidied before its last component is taken, and the
    // root is named "/".
    for (const auto& c : cases)
        EXPECT_EQ(folderName(c.folder), c.name) << c.folder;
}

TEST(FolderIdentity, ARemovedCurrentFolderIsAnErrorNotAGuess) {
    // Recorded so that the test can come back here after its current folder is removed.
    const std::string before = currentFolder().value();
    TemporaryFolder area;
    const std::string gone = area.path() + "/gone";
    fs::create_directory(gone);
    ASSERT_EQ(::chdir(gone.c_str()), 0);
    EXPECT_EQ(currentFolder().value(), gone);
    ASSERT_EQ(::rmdir(gone.c_str()), 0);

    // Both reads happen before the chdir back, which would make the current folder readable again.
    const auto unreadable = currentFolder();
    const std::string relative = absolutePath("src/..//x");
    ASSERT_EQ(::chdir(before.c_str()), 0);
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error(),
              "Ploverkit couldn’t read the current folder: No such file or directory");
    // Without a current folder a relative path is not made absolute from a guessed one.
    EXPECT_EQ(relative, "x");
}

TEST(HomeFolder, HomeComesFromHomeElseThePasswordDatabase) {
    EXPECT_EQ(homeFolderFrom("/home/elsewhere"), "/home/elsewhere");
    // An empty HOME is not "/" or "": the database knows this user's folder.
    EXPECT_FALSE(homeFolderFrom("").empty());
    const passwd* self = ::getpwuid(::getuid());
    ASSERT_TRUE(self);
    // The fallback for an empty HOME is the database entry of the user running the test.
    EXPECT_EQ(homeFolderFrom(""), homeFolderOfUser(self->pw_name));
}

TEST(HomeFolder, TildeNamesTheHomeFolderOnlyWhenItIsKnown) {
    const struct {
        const char* path;
        const char* home;
        const char* expected;
    } cases[] = {
        {"~", "/home/me", "/home/me"},
        {"~/src", "/home/me", "/home/me/src"},
        {"~/src", "/home/me/", "/home/me/src"}, // no doubled slash
        {"~/src", "/", "/src"},
        {"~/src", "", "~/src"}, // an unknown home leaves the path alone
        {"/abs/~", "/home/me", "/abs/~"},
        {"~no-such-user-here/x", "/home/me", "~no-such-user-here/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expandTilde(c.path, c.home), c.expected) << c.path << " with " << c.home;
    // Without a given home, "~name" takes that user's home from the system.
    EXPECT_EQ(expandTilde("~root/x"), homeFolderOfUser("root") + "/x");
}

TEST(ProjectFolderSearch, TheNearestPackageJsonUpToTheHomeFolder) {
    TemporaryFolder area;
    const std::string home = area.path() + "/home";
    touch(home + "/web/package.json");
    touch(home + "/web/src/main.js");
    fs::create_directories(home + "/notes");

    // The walk itself is tested through the application's form (AgentProjectFoldersTests);
    // here what only this form sees: a home given with a trailing slash, no home at all.
    EXPECT_EQ(findProjectFolder("~/web/src/main.js", home + "/"), home + "/web");
    touch(area.path() + "/package.json");
    // The search stops at home, so the package.json placed above it is not found.
    EXPECT_EQ(findProjectFolder(home + "/notes", home + "/"), std::nullopt);
    // With no home known, the walk goes on up to the area's package.json.
    EXPECT_EQ(findProjectFolder(home + "/notes", ""), area.path());

    // A relative path is taken from the current folder.
    const std::string before = currentFolder().value();
    ASSERT_EQ(::chdir((home + "/web").c_str()), 0);
    // "src" is read as web/src, and the walk finds web's package.json.
    EXPECT_EQ(findProjectFolder("src", home), home + "/web");
    ASSERT_EQ(::chdir(before.c_str()), 0);
}
