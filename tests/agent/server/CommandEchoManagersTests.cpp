// A wait's pattern against the echo of real package managers: the command that holds the
// pattern is printed first, the program prints it a second later.
#include "Ploverkit/agent/server/OutputPatternSearch.h"
#include "runs/session/SessionTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ploverkit::test {
namespace {

class CommandEchoTest : public ::testing::TestWithParam<PackageManager> {};

TEST_P(CommandEchoTest, APatternInTheEchoedCommandMatchesOnlyWhenTheProgramPrintsIt) {
    const QString command = QStringLiteral("sleep 1 && echo localhost:3000 && sleep 30");
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile packageJson(folder.filePath(QStringLiteral("package.json")));
    ASSERT_TRUE(packageJson.open(QIODevice::WriteOnly));
    packageJson.write(R"({"name": "web", "version": "1.0.0", "scripts": {"serve": ")" +
                      command.toUtf8() + "\"}}");
    packageJson.close();

    const PackageManager manager = GetParam();
    auto session =
        ScriptRunSession::create(ProjectScript{QStringLiteral("serve"), command}, manager);
    const ResolvedTool tool = resolvedTool(manager);
    ASSERT_FALSE(tool.executableURL.isEmpty());
    session->startRun(tool, folder.path());
    auto search = OutputPatternSearch::make(
        std::string("localhost:[0-9]+"),
        std::make_shared<const ScriptAnnouncements>(
            std::vector<PackageScripts>{{"", "web", "1.0.0", {{"serve", command.toStdString()}}}}));

    bool echoSeen = false;
    bool printedWhenMatched = false;
    const bool matched = waitUntil([&] {
        const std::string& text = session->processOutputLog().text();
        echoSeen = echoSeen || text.find("&& echo localhost:3000") != std::string::npos;
        if (!search->isFoundIn(session->processOutputLog(), 0))
            return false;
        // The echoed command holds the address once; the program's line is a second. (A
        // loaded machine may show npm's spinner, which leaves a character before it.)
        const auto first = text.find("localhost:3000");
        printedWhenMatched = first != std::string::npos &&
                             text.find("localhost:3000\n", first + 1) != std::string::npos;
        return true;
    });
    EXPECT_TRUE(matched) << session->processOutputLog().text();
    EXPECT_TRUE(echoSeen) << session->processOutputLog().text();
    EXPECT_TRUE(printedWhenMatched) << session->processOutputLog().text();
    session->forceKill();
    EXPECT_TRUE(waitUntil([&] { return hasEnded(*session); }));
}

INSTANTIATE_TEST_SUITE_P(AllManagers, CommandEchoTest,
                         ::testing::Values(PackageManager::npm, PackageManager::pnpm,
                                           PackageManager::yarn, PackageManager::bun),
                         [](const auto& test) { return rawValue(test.param).toStdString(); });

} // namespace
} // namespace ploverkit::test
