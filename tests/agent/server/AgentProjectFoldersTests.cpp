// Walking up from an agent's path to the project folder.
#include "Ploverkit/agent/server/AgentProjectFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ploverkit {
namespace {

void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(AgentProjectFoldersTest, ParentsEndAtTheRoot) {
    EXPECT_EQ(parentFolder("/a/b"), "/a");
    EXPECT_EQ(parentFolder("/a"), "/");
    EXPECT_EQ(parentFolder("/"), std::nullopt);
}

TEST(AgentProjectFoldersTest, FindsTheNearestPackageUpToTheHomeFolder) {
    QTemporaryDir area;
    const QString home = area.path() + "/home";
    touch(home + "/web/package.json");
    touch(home + "/web/src/main.js");
    touch(home + "/web/packages/ui/package.json");

    EXPECT_EQ(findProjectFolder(home + "/web/src/main.js", home), home + "/web");
    EXPECT_EQ(findProjectFolder(home + "/web/src/missing/deeper", home), home + "/web");
    EXPECT_EQ(findProjectFolder(home + "/web/packages/ui/src/../x", home),
              home + "/web/packages/ui");
    EXPECT_EQ(findProjectFolder("~/web/src", home), home + "/web");
    EXPECT_EQ(findProjectFolder(home + "/notes", home), std::nullopt);

    // The home folder itself is searched, nothing above it.
    touch(area.path() + "/package.json");
    EXPECT_EQ(findProjectFolder(home + "/notes", home), std::nullopt);
    touch(home + "/package.json");
    EXPECT_EQ(findProjectFolder(home + "/notes", home), home);
    // Outside the home folder the walk goes on to the root.
    EXPECT_EQ(findProjectFolder(area.path() + "/other/place", home), area.path());
}

} // namespace
} // namespace ploverkit
