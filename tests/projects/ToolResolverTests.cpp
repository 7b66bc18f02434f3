/*
 * Tests ToolResolver, which builds an ordered list of folders to search for a command and returns
 * the first executable regular file found, with an environment to run it in. Each test builds a
 * fake home in a temporary folder. The resolver gets an environment map, that home, and an
 * optional login PATH string. searchDirectories exposes the order that resolve walks.
 */
#include "Ploverkit/projects/ToolResolver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using ploverkit::ResolvedTool;
using ploverkit::ToolResolver;

namespace {

// Both sets grant the owner read and write and differ only in the execute bit.
constexpr QFileDevice::Permissions kExecutable =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kPlain = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

void makeFolder(const QString& path) {
    ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
}

// Parent folders are created first, and permissions are set after close so they apply to the
// finished file.
void writeFile(const QString& path, QFileDevice::Permissions permissions) {
    makeFolder(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("#!/bin/sh\nexit 0\n");
    file.close();
    ASSERT_TRUE(file.setPermissions(permissions));
}

// The fixed folders in their expected order, listed after PATH-derived entries. Callers skip ones
// already present to match deduplication.
QStringList fixedFolders(const QString& home) {
    return {home + "/.bun/bin",
            home + "/.local/bin",
            home + "/.volta/bin",
            home + "/.nodenv/shims",
            home + "/.asdf/shims",
            home + "/.local/share/mise/shims",
            home + "/Library/pnpm",
            "/opt/homebrew/bin",
            "/opt/homebrew/sbin",
            "/usr/local/bin",
            "/usr/bin",
            "/bin",
            "/usr/sbin",
            "/sbin"};
}

class ToolResolverTest : public ::testing::Test {
protected:
    // Asserting here stops the test before any path under an invalid temporary folder is used.
    void SetUp() override { ASSERT_TRUE(homeDir.isValid()); }

    QString home() const { return homeDir.path(); }

    QTemporaryDir homeDir;
};

} // namespace

// The login PATH comes first, then the environment's PATH with the empty entry dropped, ~ expanded
// to home and repeats kept only at their first place. The fixed folders not yet listed follow,
// then Node version folders. Each nvm version contributes bin and each fnm version
// installation/bin, whether or not those exist. Names starting with a dot, names with a colon, and
// plain files like .DS_Store are left out.
TEST_F(ToolResolverTest, SearchOrderIsLoginPathAppPathFixedFoldersThenNodeVersions) {
    const QString nvm = home() + "/.nvm/versions/node";
    for (const char* version : {"v9.0.0", "v18.19.0/bin", "v20.11.0/bin", ".hidden/bin"})
        makeFolder(nvm + "/" + version);
    // A colon cannot be written into PATH: this folder would turn into two others there.
    makeFolder(nvm + "/v1:x");
    const QString fnm = home() + "/Library/Application Support/fnm/node-versions";
    makeFolder(fnm + "/v16.0.0/installation/bin");
    makeFolder(fnm + "/v22.1.0");
    writeFile(fnm + "/.DS_Store", kPlain);

    const ToolResolver resolver({{"PATH", "/usr/bin:/bin::~/tools:~:" + home() + "/.bun/bin"}},
                                home(), "/opt/homebrew/bin:/usr/bin");

    QStringList expected{"/opt/homebrew/bin", "/usr/bin", "/bin", home() + "/tools", home()};
    for (const QString& folder : fixedFolders(home()))
        if (!expected.contains(folder))
            expected.append(folder);
    // Plain text order, newest-looking name first: v9 sorts above v20 and v18.
    expected << nvm + "/v9.0.0/bin" << nvm + "/v20.11.0/bin" << nvm + "/v18.19.0/bin"
             << fnm + "/v22.1.0/installation/bin" << fnm + "/v16.0.0/installation/bin";
    EXPECT_EQ(resolver.searchDirectories(), expected);
}

// A nullopt or empty login path with no PATH and no version folders leaves just the fixed folders.
// This also shows nonexistent fixed folders are still listed.
TEST_F(ToolResolverTest, WithoutPathSourcesOrVersionFoldersOnlyTheFixedFoldersRemain) {
    const ToolResolver resolver({{"HOME", home()}}, home(), std::nullopt);
    EXPECT_EQ(resolver.searchDirectories(), fixedFolders(home()));

    const ToolResolver emptyLoginPath({}, home(), QString());
    EXPECT_EQ(emptyLoginPath.searchDirectories(), fixedFolders(home()));
}

// A folder named npm and a non-executable file are passed over, so c wins over d.
TEST_F(ToolResolverTest, ResolveTakesTheFirstExecutableRegularFileAndBuildsTheRunEnvironment) {
    makeFolder(home() + "/a/npm"); // a folder of that name
    writeFile(home() + "/b/npm", kPlain);
    writeFile(home() + "/c/npm", kExecutable);
    writeFile(home() + "/d/npm", kExecutable);
    const ToolResolver resolver({{"PATH", "~/a:~/b:~/c:~/d"},
                                 {"TERM", "xterm-256color"},
                                 {"FORCE_COLOR", "3"},
                                 {"LANG", "en_GB.UTF-8"}},
                                home(), std::nullopt);

    const std::optional<ResolvedTool> npm = resolver.resolve("npm");
    ASSERT_TRUE(npm.has_value());
    EXPECT_EQ(npm->executableURL, home() + "/c/npm");
    // PATH becomes the whole search list joined by colons. TERM, NO_COLOR and FORCE_COLOR are
    // overridden whatever was inherited, and other variables such as LANG pass through.
    const QMap<QString, QString> expectedEnvironment{
        {"PATH", resolver.searchDirectories().join(':')},
        {"TERM", "dumb"},
        {"NO_COLOR", "1"},
        {"FORCE_COLOR", "0"},
        {"LANG", "en_GB.UTF-8"}};
    EXPECT_EQ(npm->environment, expectedEnvironment);
}

// A tool in a fixed folder is found though PATH never names it.
TEST_F(ToolResolverTest, ResolveFindsToolsOutsideEveryPathAndAnswersNoneWhenAbsent) {
    writeFile(home() + "/Library/pnpm/pnpm", kExecutable);
    const ToolResolver resolver({{"PATH", "/nonexistent-ploverkit"}}, home(), std::nullopt);

    const std::optional<ResolvedTool> pnpm = resolver.resolve("pnpm");
    ASSERT_TRUE(pnpm.has_value());
    EXPECT_EQ(pnpm->executableURL, home() + "/Library/pnpm/pnpm");

    // An empty name, dot entries and names containing a slash resolve to nothing, even when such a
    // path would reach a real tool.
    for (const char* name : {"ploverkit-no-such-tool", "", ".", "..", "pnpm/../pnpm"})
        EXPECT_FALSE(resolver.resolve(name).has_value()) << name;
}

// A relative PATH entry is searched from the current directory, and the result is made absolute.
// Canonical paths are compared because the absolute form may differ textually from the tool's
// path.
TEST_F(ToolResolverTest, RelativePathEntryResolvesToAnAbsolutePathOfTheTestedFile) {
    const QString tool = home() + "/relative/bin/ploverkit-relative-tool";
    writeFile(tool, kExecutable);
    const QString relativeFolder = QDir::current().relativeFilePath(home() + "/relative/bin");
    ASSERT_TRUE(QDir::isRelativePath(relativeFolder));
    const ToolResolver resolver({{"PATH", relativeFolder}}, home(), std::nullopt);

    const std::optional<ResolvedTool> resolved = resolver.resolve("ploverkit-relative-tool");
    ASSERT_TRUE(resolved.has_value());
    EXPECT_TRUE(QDir::isAbsolutePath(resolved->executableURL))
        << resolved->executableURL.toStdString();
    EXPECT_EQ(QFileInfo(resolved->executableURL).canonicalFilePath(),
              QFileInfo(tool).canonicalFilePath());
}
