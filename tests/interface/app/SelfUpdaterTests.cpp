// The updater against a loopback HTTPS server with the test's own authority and signing
// key, installing into a temporary prefix: a newer version goes in and the relaunched
// executable is the new one; every refusal leaves the installed files as they were.
#include "Ploverkit/interface/PloverkitAppDelegate.h"
#include "Ploverkit/interface/app/SelfUpdater.h"
#include "Ploverkit/interface/app/UpdateVersion.h"
#include "Ploverkit/model/AppModel.h"
#include "Ploverkit/model/PreferencesStore.h"
#include "Ploverkit/runs/ScriptRunSession.h"
#include "interface/app/LoopbackHttpsServer.h"
#include "interface/app/UpdateTestSupport.h"
#include "model/WorkspaceTestSupport.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

// Script that prints "Ploverkit <version>" whatever its arguments; it fills the layout's last
// file, so running the installed executable tells which release is in place, e.g. "9.0.0" gives
// the body "#!/bin/sh\necho Ploverkit 9.0.0\n".
QByteArray executableScript(const QString& version) {
    return "#!/bin/sh\necho Ploverkit " + version.toUtf8() + "\n";
}

// Each test gets a fresh temporary prefix laid out as an installed 1.0.0 copy, updaters wired to
// record their outcomes and relaunch requests instead of showing or starting anything, and a
// loopback feed that publish() fills per case.
class SelfUpdaterTest : public ::testing::Test {
protected:
    SelfUpdaterTest() {
        area.installFakeManager();
        model = std::make_unique<AppModel>(store, area.resolver());
        delegate.setModel(model.get());
        delegate.setPreferences(&store);
        // The prefix lives inside root, so every installed or staged file goes away with the
        // temporary folder.
        prefix = QDir(root.path()).absoluteFilePath(QStringLiteral("prefix"));
        layout = UpdateLayout::forPrefix(prefix);
        // Layout files may sit in subfolders (the executable is bin/ploverkit), so parent folders
        // are made first; the last file is the executable script at 1.0.0 and the rest hold "old
        // <name>", which releaseEntries answers with "new <name>" so a test can tell which copy is
        // on disk.
        for (const QString& file : layout.files) {
            QDir().mkpath(QFileInfo(prefix + u'/' + file).absolutePath());
            writeExecutable(prefix + u'/' + file, file == layout.files.back()
                                                      ? executableScript(QStringLiteral("1.0.0"))
                                                      : "old " + file.toUtf8());
        }
        // Baseline that every refusal must leave byte for byte unchanged.
        installedBefore = installedFiles();
    }
    // A test that starts a script leaves a session running; it is killed and awaited here, while
    // the model still exists, because the members are destroyed right after this body.
    ~SelfUpdaterTest() override {
        model->forceKillAllSessions();
        waitUntil([&] { return !model->hasActiveSessions(); });
    }

    std::unique_ptr<SelfUpdater> makeUpdater() {
        // The updater trusts only the test key and the loopback server's own authority, reads the
        // loopback feed, and takes itself to be 1.0.0, so any published version above that is an
        // offer.
        SelfUpdaterSettings settings{key.publicKey(),
                                     server.address(QStringLiteral("/feed.json")).toString(),
                                     layout, QStringLiteral("1.0.0"), server.authority()};
        auto updater = std::make_unique<SelfUpdater>(std::move(settings), delegate, store);
        // Both hooks are replaced: outcomes are appended for the tests to wait on, and a relaunch
        // only records the executable path, leaving the test process running.
        updater->presentOutcome = [this](const UpdateOutcome& outcome) {
            outcomes.append(outcome);
        };
        updater->relaunch = [this](const QString& executable) { relaunches.append(executable); };
        return updater;
    }

    QList<ArchiveEntry> releaseEntries(const QString& version) const {
        // Entries carry a "./" prefix, as a tar made from a folder lists them; the last entry
        // reports `version` when run.
        QList<ArchiveEntry> entries;
        for (const QString& file : layout.files)
            entries.append({QStringLiteral("./") + file, file == layout.files.back()
                                                             ? executableScript(version)
                                                             : "new " + file.toUtf8()});
        return entries;
    }

    // Publishes `archive` as `version` in the feed, signed (or with the given signature).
    void publish(const QString& version, const QByteArray& archive,
                 std::optional<QByteArray> signature = {}, std::optional<qint64> size = {}) {
        // Size and signature default to the served archive's; passing them apart lets a case
        // advertise the size or signature of other bytes than those served, e.g. half an archive
        // with the full size. The size goes through double because JSON numbers are doubles.
        const QJsonObject feed{
            {"version", version},
            {"url", server.address(QStringLiteral("/ploverkit.tar.gz")).toString()},
            {"size", double(size.value_or(archive.size()))},
            {"signature", QString::fromLatin1(signature.value_or(key.sign(archive)).toBase64())}};
        // Each call serves both paths again, so the latest publish replaces any earlier feed and
        // archive.
        server.serve(QStringLiteral("/feed.json"), QJsonDocument(feed).toJson());
        server.serve(QStringLiteral("/ploverkit.tar.gz"), archive);
    }

    QMap<QString, QByteArray> installedFiles() const {
        QMap<QString, QByteArray> files;
        for (const QString& file : layout.files) {
            QFile installed(prefix + u'/' + file);
            // A missing or unreadable file maps to an empty array, so a deleted file still differs
            // from the baseline.
            files.insert(file,
                         installed.open(QIODevice::ReadOnly) ? installed.readAll() : QByteArray());
        }
        return files;
    }
    QStringList leftoverStagingFolders() const {
        // QDir::Hidden is needed because the staging names start with a dot; an empty list means
        // no staging folder was left behind.
        return QDir(prefix).entryList({QStringLiteral(".ploverkit-update-*")},
                                      QDir::Dirs | QDir::Hidden);
    }

    // Checks as the person does and, when an update is offered, installs it; the last
    // outcome.
    UpdateOutcome checkAndInstall(SelfUpdater& updater) {
        updater.checkForUpdates();
        // A timeout becomes a failed outcome with "(no outcome)" text so the caller's text check
        // reports it instead of reading an empty list.
        if (!waitUntil([&] { return !outcomes.isEmpty(); }, 30000))
            return {UpdateOutcome::Kind::failed, QStringLiteral("(no outcome)"), {}};
        // Refusals at check time (up to date, plain HTTP, unreachable) end here without
        // installing.
        if (outcomes.back().kind != UpdateOutcome::Kind::available)
            return outcomes.back();
        updater.installOffer();
        // Waits for a second outcome or a relaunch; if only a relaunch came, the returned outcome
        // is still the offer, which the refusal test rejects.
        waitUntil([&] { return outcomes.size() > 1 || !relaunches.isEmpty(); }, 30000);
        return outcomes.back();
    }

    LoopbackHttpsServer server;
    TestSigningKey key;
    QTemporaryDir root;
    QString prefix;
    UpdateLayout layout;
    TestArea area;
    MemoryPreferencesStore store;
    // Declared after store and area so it is built after them and destroyed before them, as it is
    // constructed from both; delegate comes later still and so is destroyed before the model it
    // points at.
    std::unique_ptr<AppModel> model;
    PloverkitAppDelegate delegate;
    QMap<QString, QByteArray> installedBefore;
    QList<UpdateOutcome> outcomes;
    QStringList relaunches;
};

// isNewerVersion(a, b) compares dotted numbers part by part: 1.10 beats 1.9 and 2 beats 1.99.99,
// while 1.4 is not newer than 1.4.0, and a version with a non-numeric part such as 1.5-beta, or an
// empty one, is not taken as newer.
TEST(UpdateVersion, ComparesDottedNumbers) {
    EXPECT_TRUE(isNewerVersion(u"1.10", u"1.9"));
    EXPECT_TRUE(isNewerVersion(u"2", u"1.99.99"));
    EXPECT_FALSE(isNewerVersion(u"1.4", u"1.4.0"));
    EXPECT_FALSE(isNewerVersion(u"1.3.9", u"1.4"));
    EXPECT_FALSE(isNewerVersion(u"1.5-beta", u"1.4"));
    EXPECT_FALSE(isNewerVersion(u"", u"1.4"));
}

TEST_F(SelfUpdaterTest, ANewerVersionIsInstalledAndTheRelaunchedCopyIsTheNewOne) {
    ASSERT_TRUE(server.isListening());
    auto updater = makeUpdater();
    ASSERT_TRUE(updater->canCheckForUpdates()) << updater->unavailableReason()->toStdString();
    publish(QStringLiteral("9.0.0"), makeTarGz(releaseEntries(QStringLiteral("9.0.0"))));

    // Checking only offers the update; the files stay as they were until installOffer().
    updater->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return !outcomes.isEmpty(); }, 30000));
    EXPECT_EQ(outcomes.front().kind, UpdateOutcome::Kind::available);
    EXPECT_EQ(outcomes.front().text, QStringLiteral("Ploverkit 9.0.0 is available."));
    EXPECT_EQ(installedFiles(), installedBefore) << "installed before the person chose to";

    updater->installOffer();
    ASSERT_TRUE(waitUntil([&] { return !relaunches.isEmpty(); }, 30000))
        << outcomes.back().text.toStdString();
    // The relaunched path is the executable inside the prefix, the layout's last file.
    EXPECT_EQ(relaunches, QStringList{prefix + QStringLiteral("/bin/ploverkit")});
    EXPECT_EQ(installedFiles().value(layout.files.front()), "new " + layout.files.front().toUtf8());
    EXPECT_TRUE(leftoverStagingFolders().isEmpty());

    QProcess relaunched;
    // Runs the installed script itself, so its output shows the new file replaced the old one on
    // disk.
    relaunched.start(relaunches.front(), {QStringLiteral("version")});
    ASSERT_TRUE(relaunched.waitForFinished(20000));
    EXPECT_EQ(relaunched.readAllStandardOutput(), "Ploverkit 9.0.0\n");
    EXPECT_TRUE(updater->canCheckForUpdates());
}

// Each case sets up one bad feed or archive, then runs a fresh updater through checkAndInstall;
// each must end in a non-offer outcome whose text starts with the expected message, with files,
// relaunches and staging folders untouched and the updater free to check again.
TEST_F(SelfUpdaterTest, EveryRefusalLeavesTheInstalledFilesAsTheyWere) {
    ASSERT_TRUE(server.isListening());
    const QString newer = QStringLiteral("9.0.0");
    const QByteArray good = makeTarGz(releaseEntries(newer));
    // A valid release plus one extra entry, so only the vetting of the archive's contents can
    // refuse it.
    const auto withExtra = [&](ArchiveEntry extra) {
        auto entries = releaseEntries(newer);
        entries.append(std::move(extra));
        return makeTarGz(entries);
    };
    const struct {
        const char* name;
        std::function<void()> setUp;
        const char* expected;
    } cases[] = {
        {"a bad signature", [&] { publish(newer, good, key.sign("something else")); },
         "Ploverkit didn’t install the update because its signature doesn’t match."},
        {"a truncated archive",
         [&] { publish(newer, good.left(good.size() / 2), key.sign(good), good.size()); },
         "Ploverkit didn’t install the update because the download isn’t the size the feed "
         "gave."},
        {"an oversized archive",
         [&] {
             // 64 KiB of padding after a valid archive, while the feed gives the good size and
             // signature, so only the size check can refuse it.
             const QByteArray big = good + QByteArray(64 * 1024, 'x');
             publish(newer, big, key.sign(good), good.size());
         },
         "Ploverkit didn’t install the update because the download is larger than the feed "
         "gave."},
        {"an archive with ../x",
         [&] {
             publish(newer, withExtra({QStringLiteral("../x"), "x"}));
         },
         "Ploverkit didn’t install the update because its archive holds a path outside its "
         "folder."},
        {"an absolute path",
         [&] {
             publish(newer, withExtra({root.path() + QStringLiteral("/x"), "x"}));
         },
         "Ploverkit didn’t install the update because its archive holds a path outside its "
         "folder."},
        {"a link out of the staging folder",
         [&] {
             // share/escape points three levels up; the expected text shows it is refused for
             // being a link.
             publish(newer, withExtra({QStringLiteral("share/escape"), "../../..",
                                       ArchiveEntry::Type::symlink}));
         },
         "Ploverkit didn’t install the update because its archive holds a link."},
        {"an unexpected name",
         [&] {
             // bin/sh stays inside the folder but is not one of the layout's files.
             publish(newer, withExtra({QStringLiteral("bin/sh"), "x"}));
         },
         "Ploverkit didn’t install the update because its archive holds an unexpected file."},
        {"an older version",
         [&] {
             // An older release is no offer: the check ends with up to date.
             publish(QStringLiteral("0.9.0"), makeTarGz(releaseEntries(QStringLiteral("0.9.0"))));
         },
         "Ploverkit is up to date."},
        {"a plain-http feed",
         [&] {
             publish(newer, good);
             // The stored feed URL takes the place of the settings' one, switched to the http
             // scheme on the same server.
             store.setString(QStringLiteral("PloverkitUpdateFeedURL"),
                             server.address(QStringLiteral("/feed.json"))
                                 .toString()
                                 .replace(QStringLiteral("https:"), QStringLiteral("http:")));
         },
         "Ploverkit checks for updates only over HTTPS."},
        {"an unreachable feed",
         [&] {
             // Port 1 on loopback has nothing listening; only the message's start is compared
             // because the network error follows the colon.
             store.setString(QStringLiteral("PloverkitUpdateFeedURL"),
                             QStringLiteral("https://127.0.0.1:1/feed.json"));
         },
         "Ploverkit couldn’t reach the update server: "},
    };
    for (const auto& refusal : cases) {
        SCOPED_TRACE(refusal.name);
        outcomes.clear();
        relaunches.clear();
        // Clears the feed URL an earlier case stored before setUp may store it again.
        store.remove(QStringLiteral("PloverkitUpdateFeedURL"));
        refusal.setUp();
        auto updater = makeUpdater();
        const UpdateOutcome outcome = checkAndInstall(*updater);
        EXPECT_TRUE(outcome.text.startsWith(QString::fromUtf8(refusal.expected)))
            << outcome.text.toStdString();
        // Catches the path where checkAndInstall hands back the offer because installing produced
        // no further outcome.
        EXPECT_NE(outcome.kind, UpdateOutcome::Kind::available);
        EXPECT_EQ(installedFiles(), installedBefore);
        EXPECT_TRUE(relaunches.isEmpty());
        EXPECT_TRUE(leftoverStagingFolders().isEmpty());
        EXPECT_TRUE(updater->canCheckForUpdates()) << "the updater is stuck";
    }
}

// An empty public key or no installation layout (nullopt) leaves checking unavailable; only the
// missing key case is checked for its reason text.
TEST_F(SelfUpdaterTest, WithoutAKeyOrAnInstallationCheckingIsUnavailable) {
    SelfUpdater noKey(
        {QByteArray(), QStringLiteral("https://x.test/f"), layout, QStringLiteral("1.0.0"), {}},
        delegate, store);
    EXPECT_FALSE(noKey.canCheckForUpdates());
    ASSERT_TRUE(noKey.unavailableReason());
    EXPECT_EQ(*noKey.unavailableReason(),
              QStringLiteral("This copy of Ploverkit was built without an update key, so it "
                             "can’t check for updates."));

    SelfUpdater notInstalled({key.publicKey(),
                              QStringLiteral("https://x.test/f"),
                              std::nullopt,
                              QStringLiteral("1.0.0"),
                              {}},
                             delegate, store);
    EXPECT_FALSE(notInstalled.canCheckForUpdates());

    // The build under test has no key configured.
    const auto built = makeSelfUpdater(delegate, store, false);
    EXPECT_FALSE(built->canCheckForUpdates());
}

TEST_F(SelfUpdaterTest, ANonWritablePrefixMakesCheckingUnavailable) {
    // Root bypasses permission bits, so the read-only folder would not hold it back.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write anywhere";
    ::chmod(QFile::encodeName(prefix + QStringLiteral("/bin")).constData(), 0555);
    auto updater = makeUpdater();
    // With bin not writable the updater won't offer checking at all; the mode is restored
    // afterwards so the temporary folder can be removed.
    EXPECT_FALSE(updater->canCheckForUpdates());
    ::chmod(QFile::encodeName(prefix + QStringLiteral("/bin")).constData(), 0755);
}

// A running script holds the install back: the delegate's question is answered false, and the
// files must stay as they were until the run stops, after which the swap and exactly one relaunch
// follow.
TEST_F(SelfUpdaterTest, InstallWhenTheyStopSwapsTheFilesOnceTheRunHasEnded) {
    ASSERT_TRUE(server.isListening());
    const QString folder = area.project(QStringLiteral("web"), packageJson({{"serve", "serve"}}));
    const auto workspace =
        std::get<std::shared_ptr<ProjectWorkspace>>(model->openProject(folder, true));
    // Starts the project's only script, "serve", giving the model an active session.
    ASSERT_TRUE(workspace->startScript(workspace->project().scripts.front(), false));
    ASSERT_TRUE(waitUntil([&] { return model->hasActiveSessions(); }));
    QList<InstallQuestionText> questions;
    delegate.confirmInstall = [&](const InstallQuestionText& text) {
        questions.append(text);
        return false;
    };
    auto updater = makeUpdater();
    publish(QStringLiteral("9.0.0"), makeTarGz(releaseEntries(QStringLiteral("9.0.0"))));
    updater->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return !outcomes.isEmpty(); }, 30000));
    updater->installOffer();
    ASSERT_TRUE(waitUntil([&] { return !questions.isEmpty(); }, 30000));
    EXPECT_EQ(questions.front().message, QStringLiteral("Install Ploverkit 9.0.0 now?"));

    // 1.5 s of event loop shows the install does not go ahead while the script still runs.
    spinFor(1500);
    EXPECT_EQ(installedFiles(), installedBefore) << "installed while a script runs";
    EXPECT_TRUE(relaunches.isEmpty());

    workspace->session(QStringLiteral("serve"))->stopRun();
    ASSERT_TRUE(waitUntil([&] { return !relaunches.isEmpty(); }, 10000));
    EXPECT_NE(installedFiles(), installedBefore);
    // Another 1.2 s rules out a second relaunch once the run has ended.
    spinFor(1200);
    EXPECT_EQ(relaunches.size(), 1);
}

} // namespace
