// The command line in a sub-folder, an agent's relative path and a folder reached through a
// link all name the same project, because they are all decided by findProjectFolder and
// isSameFolder of the base library.
#include "AgentControllerTestSupport.h"
#include "Ploverkit/agent/wire/AgentFolderPath.h"
#include "Ploverkit/base/FolderIdentity.h"
#include "Ploverkit/base/ProjectFolderSearch.h"

#include <unistd.h>

using namespace ploverkit;
using namespace ploverkit::test;

TEST_F(AgentControllerTest, ASubFolderARelativePathAndALinkNameTheSameProject) {
    const QString folder = project("web");
    QDir().mkpath(folder + "/src");
    const QString link = root() + "/web-link";
    ASSERT_EQ(::symlink(QFile::encodeName(folder).constData(), QFile::encodeName(link).constData()),
              0);
    const auto workspace = openProject(folder);

    // `ploverkit status` run in the sub-folder sends that folder as the project.
    const std::string fromSubFolder = resolveFolderPath(".", (folder + "/src").toStdString());
    // An agent's relative path is taken from the application's current folder.
    const std::string before = currentFolder().value();
    ASSERT_EQ(::chdir(QFile::encodeName(folder).constData()), 0);
    const std::string relative = "src";

    for (const std::string& given : {fromSubFolder, relative, link.toStdString()}) {
        const auto decided = findProjectFolder(given, home().toStdString());
        ASSERT_TRUE(decided) << given;
        EXPECT_TRUE(isSameFolder(*decided, folder.toStdString())) << given;

        const auto response =
            send(request(AgentRequest::Command::status, QString::fromStdString(given)));
        ASSERT_TRUE(response.ok) << given << ": " << response.error.value_or("");
        ASSERT_EQ(response.projects->size(), 1u);
        EXPECT_EQ(response.projects->front().path, folder.toStdString()) << given;
        EXPECT_TRUE(response.projects->front().isOpen) << given;
    }
    ASSERT_EQ(::chdir(before.c_str()), 0);

    // Opening the project through the link finds the open tab instead of adding one.
    EXPECT_EQ(openProject(link), workspace);
    EXPECT_EQ(model_->workspaces().size(), 1);
}
