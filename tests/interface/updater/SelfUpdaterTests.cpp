// The updater against a loopback HTTPS server with the test's own authority and signing
// key, installing into a temporary prefix: a newer version goes in and the relaunched
// executable is the new one; every refusal leaves the installed files as they were.
#include "Ploverkit/interface/shared/PloverkitAppDelegate.h"
#include "Ploverkit/interface/updater/SelfUpdater.h"
#include "Ploverkit/interface/updater/UpdateArchive.h"
#include "Ploverkit/interface/updater/UpdateCheckWindow.h"
#include "Ploverkit/interface/updater/UpdateInstaller.h"
#include "Ploverkit/interface/updater/UpdateSignature.h"
#include "Ploverkit/interface/updater/UpdateVersion.h"
#include "Ploverkit/model/AppModel.h"
#include "Ploverkit/model/PreferencesStore.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"
#include "interface/InterfaceTestSupport.h"
#include "interface/updater/LoopbackHttpsServer.h"
#include "interface/updater/UpdateTestSupport.h"
#include "model/WorkspaceTestSupport.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

// A shell script that prints its version, so after a relaunch the test can tell which copy ran
// from its output alone.
QByteArray executableScript(const QString& version) {
    return "#!/bin/sh\necho Ploverkit " + version.toUtf8() + "\n";
}

// Provides a loopback HTTPS server and signing key for the feed, a temporary prefix filled with
// version 1.0.0 of every layout file, and the model and delegate the updater consults before
// installing. Outcomes and relaunch requests are recorded in lists instead of being shown or run.
class SelfUpdaterTest : public ::testing::Test {
protected:
    // How often a held-back install looks whether the runs have ended.
    static constexpr std::chrono::milliseconds kIdleLook{10};

    // Every layout file gets content: the last one is taken as the executable and gets the 1.0.0
    // script, and the rest get "old <name>". installedBefore snapshots them so each test can check
    // whether anything changed.
    SelfUpdaterTest() {
        area.installFakeManager();
        model = std::make_unique<AppModel>(store, area.resolver());
        delegate.setModel(model.get());
        delegate.setPreferences(&store);
        // A short idle interval keeps the held-back install test fast.
        delegate.setIdleWatchInterval(kIdleLook);
        prefix = QDir(root.path()).absoluteFilePath(QStringLiteral("prefix"));
        layout = UpdateLayout::forPrefix(prefix);
        for (const QString& file : layout.files) {
            QDir().mkpath(QFileInfo(prefix + u'/' + file).absolutePath());
            writeExecutable(prefix + u'/' + file, file == layout.files.back()
                                                      ? executableScript(QStringLiteral("1.0.0"))
                                                      : "old " + file.toUtf8());
        }
        installedBefore = installedFiles();
    }
    // Kills any runs the test left behind and waits for them to end, so no session outlives the
    // model.
    ~SelfUpdaterTest() override {
        model->forceKillAllSessions();
        waitUntil([&] { return !model->hasActiveSessions(); });
    }

    // The updater trusts only the test authority and the test key, reads the loopback feed and
    // believes it is at 1.0.0. presentOutcome and relaunch are replaced, so outcomes are recorded
    // and nothing is launched.
    std::unique_ptr<SelfUpdater> makeUpdater() {
        SelfUpdaterSettings settings{key.publicKey(),
                                     server.address(QStringLiteral("/feed.json")).toString(),
                                     layout, QStringLiteral("1.0.0"), server.authority()};
        auto updater = std::make_unique<SelfUpdater>(std::move(settings), delegate, store);
        updater->presentOutcome = [this](const UpdateOutcome& outcome) {
            outcomes.append(outcome);
        };
        updater->relaunch = [this](const QString& executable) { relaunches.append(executable); };
        return updater;
    }

    // Entries mirror the installed layout under "./", as the tar command in the release test lists
    // them; the last file gets the version script.
    QList<ArchiveEntry> releaseEntries(const QString& version) const {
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
        // By default the feed's size is the archive's real length and the signature is made over
        // the archive; the optional arguments let a case misstate either one.
        const QJsonObject feed{
            {"version", version},
            {"url", server.address(QStringLiteral("/ploverkit.tar.gz")).toString()},
            {"size", double(size.value_or(archive.size()))},
            {"signature", QString::fromLatin1(signature.value_or(key.sign(archive)).toBase64())}};
        // Each publish registers both paths again, replacing any earlier feed and archive.
        server.serve(QStringLiteral("/feed.json"), QJsonDocument(feed).toJson());
        server.serve(QStringLiteral("/ploverkit.tar.gz"), archive);
    }

    // A missing file reads as empty bytes, so a deleted file still shows up as a difference from
    // the snapshot.
    QMap<QString, QByteArray> installedFiles() const {
        QMap<QString, QByteArray> files;
        for (const QString& file : layout.files) {
            QFile installed(prefix + u'/' + file);
            files.insert(file,
                         installed.open(QIODevice::ReadOnly) ? installed.readAll() : QByteArray());
        }
        return files;
    }
    // Staging folders are hidden directories named .ploverkit-update-* inside the prefix; any
    // found after a test means one was left behind.
    QStringList leftoverStagingFolders() const {
        return QDir(prefix).entryList({QStringLiteral(".ploverkit-update-*")},
                                      QDir::Dirs | QDir::Hidden);
    }

    // Checks as the person does and, when an update is offered, installs it; the last
    // outcome.
    UpdateOutcome checkAndInstall(SelfUpdater& updater) {
        updater.checkForUpdates();
        // If nothing arrives within 30 seconds, returns a failed outcome with its own text, so the
        // caller's text check fails with a readable message.
        if (!waitUntil([&] { return !outcomes.isEmpty(); }, 30000))
            return {UpdateOutcome::Kind::failed, QStringLiteral("(no outcome)"), {}};
        // Refusals at check time, such as an older version or an unreachable feed, end here
        // without installing.
        if (outcomes.back().kind != UpdateOutcome::Kind::available)
            return outcomes.back();
        updater.installOffer();
        // The wait ends at a second outcome or a relaunch. If it relaunched without a further
        // outcome, back() is still the offer, and the caller's check that the kind is not
        // available catches that.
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
    // Held by pointer so it is created only after area has installed its fake manager in the
    // constructor body.
    std::unique_ptr<AppModel> model;
    PloverkitAppDelegate delegate;
    QMap<QString, QByteArray> installedBefore;
    // Filled only through presentOutcome; emissions of outcomeReady are collected separately where
    // a test needs them.
    QList<UpdateOutcome> outcomes;
    QStringList relaunches;
};

// In these cases, versions compare numerically part by part (10 beats 9, and 2 beats 1.99.99). A
// trailing ".0" does not make a version newer, and a suffix such as -beta or an empty string is
// not newer.
TEST(UpdateVersion, ComparesDottedNumbers) {
    EXPECT_TRUE(isNewerVersion(u"1.10", u"1.9"));
    EXPECT_TRUE(isNewerVersion(u"2", u"1.99.99"));
    EXPECT_FALSE(isNewerVersion(u"1.4", u"1.4.0"));
    EXPECT_FALSE(isNewerVersion(u"1.3.9", u"1.4"));
    EXPECT_FALSE(isNewerVersion(u"1.5-beta", u"1.4"));
    EXPECT_FALSE(isNewerVersion(u"", u"1.4"));
}

// Checks that the offer alone changes nothing. After installOffer, the files are replaced, the
// relaunch targets the prefix's bin/ploverkit, no staging folder remains, and that path now prints
// 9.0.0.
TEST_F(SelfUpdaterTest, ANewerVersionIsInstalledAndTheRelaunchedCopyIsTheNewOne) {
    ASSERT_TRUE(server.isListening());
    auto updater = makeUpdater();
    // unavailableReason is dereferenced only in the failure message, which gtest evaluates only
    // when the assertion fails.
    ASSERT_TRUE(updater->canCheckForUpdates()) << updater->unavailableReason()->toStdString();
    publish(QStringLiteral("9.0.0"), makeTarGz(releaseEntries(QStringLiteral("9.0.0"))));

    updater->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return !outcomes.isEmpty(); }, 30000));
    EXPECT_EQ(outcomes.front().kind, UpdateOutcome::Kind::available);
    EXPECT_EQ(outcomes.front().text, QStringLiteral("Ploverkit 9.0.0 is available."));
    EXPECT_EQ(installedFiles(), installedBefore) << "installed before the person chose to";

    updater->installOffer();
    ASSERT_TRUE(waitUntil([&] { return !relaunches.isEmpty(); }, 30000))
        << outcomes.back().text.toStdString();
    // Since the relaunched path prints the version, bin/ploverkit must be the last layout file,
    // the one that received the script.
    EXPECT_EQ(relaunches, QStringList{prefix + QStringLiteral("/bin/ploverkit")});
    EXPECT_EQ(installedFiles().value(layout.files.front()), "new " + layout.files.front().toUtf8());
    EXPECT_TRUE(leftoverStagingFolders().isEmpty());

    QProcess relaunched;
    // The script ignores its arguments and prints the version releaseEntries wrote into it.
    relaunched.start(relaunches.front(), {QStringLiteral("version")});
    ASSERT_TRUE(relaunched.waitForFinished(20000));
    EXPECT_EQ(relaunched.readAllStandardOutput(), "Ploverkit 9.0.0\n");
    EXPECT_TRUE(updater->canCheckForUpdates());
}

// Each case builds one bad feed or archive, uses a fresh updater and expects its refusal text as a
// prefix. It also expects no offer, untouched files, no relaunch, no staging folder, and an
// updater that can check again.
TEST_F(SelfUpdaterTest, EveryRefusalLeavesTheInstalledFilesAsTheyWere) {
    ASSERT_TRUE(server.isListening());
    const QString newer = QStringLiteral("9.0.0");
    const QByteArray good = makeTarGz(releaseEntries(newer));
    const auto withExtra = [&](ArchiveEntry extra) {
        auto entries = releaseEntries(newer);
        entries.append(std::move(extra));
        return makeTarGz(entries);
    };
    // Each case names the refusal, prepares the server or the preferences, and gives the expected
    // start of the outcome text. In the truncated case, half the archive is served while the feed
    // claims the full size and signs the full archive.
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
             // 64 KiB of padding goes past the declared size, while the signature covers the good
             // archive, so only the size can account for the refusal.
             const QByteArray big = good + QByteArray(64 * 1024, 'x');
             publish(newer, big, key.sign(good), good.size());
         },
         "Ploverkit didn’t install the update because the download is larger than the feed "
         "gave."},
        {"an archive with ../x",
         [&] {
             // If extracted as named, ../x would land beside the staging folder.
             publish(newer, withExtra({QStringLiteral("../x"), "x"}));
         },
         "Ploverkit didn’t install the update because its archive holds a path outside its "
         "folder."},
        {"an absolute path",
         [&] {
             // An absolute path inside the test's temporary root.
             publish(newer, withExtra({root.path() + QStringLiteral("/x"), "x"}));
         },
         "Ploverkit didn’t install the update because its archive holds a path outside its "
         "folder."},
        {"a link out of the staging folder",
         [&] {
             // A symlink whose target climbs three levels; the expected text refuses it for being
             // a link at all.
             publish(newer, withExtra({QStringLiteral("share/escape"), "../../..",
                                       ArchiveEntry::Type::symlink}));
         },
         "Ploverkit didn’t install the update because its archive holds a link."},
        {"an unexpected name",
         [&] {
             // bin/sh is a plausible path but not one of the layout's files.
             publish(newer, withExtra({QStringLiteral("bin/sh"), "x"}));
         },
         "Ploverkit didn’t install the update because its archive holds an unexpected file."},
        {"an older version",
         [&] {
             // 0.9.0 is older than 1.0.0, so the check reports up to date and no install starts.
             publish(QStringLiteral("0.9.0"), makeTarGz(releaseEntries(QStringLiteral("0.9.0"))));
         },
         "Ploverkit is up to date."},
        {"a plain-http feed",
         [&] {
             publish(newer, good);
             // The stored PloverkitUpdateFeedURL replaces the feed address. Only the scheme is
             // changed here, so the refusal can come from the scheme alone.
             store.setString(QStringLiteral("PloverkitUpdateFeedURL"),
                             server.address(QStringLiteral("/feed.json"))
                                 .toString()
                                 .replace(QStringLiteral("https:"), QStringLiteral("http:")));
         },
         "Ploverkit checks for updates only over HTTPS."},
        {"an unreachable feed",
         [&] {
             // Port 1 on loopback normally has no listener. Only the fixed start of the message is
             // compared, because the error detail follows it.
             store.setString(QStringLiteral("PloverkitUpdateFeedURL"),
                             QStringLiteral("https://127.0.0.1:1/feed.json"));
         },
         "Ploverkit couldn’t reach the update server: "},
    };
    for (const auto& refusal : cases) {
        SCOPED_TRACE(refusal.name);
        // Resets shared state between cases. The feed override is removed so that only the two
        // feed cases use one.
        outcomes.clear();
        relaunches.clear();
        store.remove(QStringLiteral("PloverkitUpdateFeedURL"));
        refusal.setUp();
        // A fresh updater per case, made after setUp, so nothing carries over from an earlier
        // refusal.
        auto updater = makeUpdater();
        const UpdateOutcome outcome = checkAndInstall(*updater);
        EXPECT_TRUE(outcome.text.startsWith(QString::fromUtf8(refusal.expected)))
            << outcome.text.toStdString();
        EXPECT_NE(outcome.kind, UpdateOutcome::Kind::available);
        EXPECT_EQ(installedFiles(), installedBefore);
        EXPECT_TRUE(relaunches.isEmpty());
        EXPECT_TRUE(leftoverStagingFolders().isEmpty());
        EXPECT_TRUE(updater->canCheckForUpdates()) << "the updater is stuck";
    }
}

// An empty public key, or a missing layout, makes checking unavailable; only the reason text for
// the missing key is pinned.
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

TEST_F(SelfUpdaterTest, FilesAUserCannotChangeMakeCheckingUnavailable) {
    // Root may write anywhere: the check runs as an ordinary user in a child process.
    ::chmod(QFile::encodeName(root.path()).constData(), 0755);
    const UpdateLayout installed = layout;
    // EXPECT_EXIT runs the block in a child process, so changing user there leaves the rest of the
    // run untouched. Exit 2 means the change of user failed; exit 1 means the reason was missing
    // or different.
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                std::_Exit(2);
            const auto reason = installed.whyNotReplaceable();
            std::_Exit(reason && reason->contains(QStringLiteral("can’t change its installed "
                                                                 "files"))
                           ? 0
                           : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Calls installStagedUpdate directly, with no network. It must return the message saying nothing
// changed, and the installed files must match the snapshot byte for byte.
TEST_F(SelfUpdaterTest, AnInstallThatFailsHalfwayPutsTheOldFilesBack) {
    UpdateStagingFolder staging(prefix);
    // An empty path means the staging folder could not be made inside the prefix.
    ASSERT_FALSE(staging.path().isEmpty());
    // Everything but the executable, so its rename, the last one, fails.
    for (const QString& file : layout.files.mid(0, layout.files.size() - 1)) {
        // Subfolders such as bin must exist before files can be written into them.
        QDir().mkpath(QFileInfo(staging.path() + u'/' + file).absolutePath());
        writeFile(staging.path() + u'/' + file, "new");
    }
    const auto failed = installStagedUpdate(staging.path(), layout);
    ASSERT_TRUE(failed);
    EXPECT_EQ(*failed, QStringLiteral(
                           "Ploverkit couldn’t replace its installed files, so nothing changed."));
    EXPECT_EQ(installedFiles(), installedBefore);
}

// While a script runs, the install asks confirmInstall first. Answering false holds it back, and
// the delegate's idle watch then installs and relaunches exactly once after the run stops.
TEST_F(SelfUpdaterTest, InstallWhenTheyStopSwapsTheFilesOnceTheRunHasEnded) {
    ASSERT_TRUE(server.isListening());
    const QString folder = area.project(QStringLiteral("web"), packageJson({{"serve", "serve"}}));
    const auto workspace = model->openProject(folder, true).value();
    ASSERT_TRUE(workspace->startScript(workspace->project().scripts.front(), false));
    ASSERT_TRUE(waitUntil([&] { return model->hasActiveSessions(); }));
    QList<AlertQuestion> questions;
    // Declining records the question and leaves the run going.
    delegate.confirmInstall = [&](const AlertQuestion& text) {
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

    // The held-back install looks often; twenty looks show it waits for the run.
    EXPECT_FALSE(
        waitUntil([&] { return !relaunches.isEmpty() || installedFiles() != installedBefore; },
                  20 * kIdleLook))
        << "installed while a script runs";

    workspace->session(QStringLiteral("serve"))->stopRun();
    ASSERT_TRUE(waitUntil([&] { return !relaunches.isEmpty(); }, 10000));
    EXPECT_NE(installedFiles(), installedBefore);
    // Twenty further looks after the install bring no second relaunch, so the idle watch stops
    // once it has installed.
    EXPECT_FALSE(waitUntil([&] { return relaunches.size() > 1; }, 20 * kIdleLook));
    EXPECT_EQ(relaunches.size(), 1);
}

} // namespace

namespace {

// Background checks run at most once a day, using seconds since the epoch stored under
// PloverkitLastUpdateCheck. Every outcome goes out through outcomeReady, while presentOutcome is
// called only for an offer.
TEST_F(SelfUpdaterTest, TheBackgroundCheckRunsAtMostOnceADayAndShowsOnlyAnOffer) {
    ASSERT_TRUE(server.isListening());
    publish(QStringLiteral("1.0.0"), makeTarGz(releaseEntries(QStringLiteral("1.0.0"))));
    auto updater = makeUpdater();
    QList<UpdateOutcome> reported;
    QObject::connect(updater.get(), &SelfUpdater::outcomeReady,
                     [&](const UpdateOutcome& outcome) { reported.append(outcome); });

    // Checked an hour ago: not yet.
    const double now = double(QDateTime::currentSecsSinceEpoch());
    // 3600 seconds ago is less than a day, so the call returns without checking and leaves the
    // stored time unchanged.
    store.setValue(QStringLiteral("PloverkitLastUpdateCheck"), now - 3600);
    updater->checkInBackgroundIfDue();
    // A check notes its time as it starts.
    EXPECT_EQ(store.value(QStringLiteral("PloverkitLastUpdateCheck")).toDouble(), now - 3600);
    EXPECT_TRUE(reported.isEmpty());

    // A day ago: checked, and "up to date" is not shown.
    store.setValue(QStringLiteral("PloverkitLastUpdateCheck"), now - 25 * 3600);
    // 25 hours is more than a day, so a check runs; the feed's 1.0.0 equals the current version,
    // which gives upToDate.
    updater->checkInBackgroundIfDue();
    ASSERT_TRUE(waitUntil([&] { return reported.size() == 1; }, 30000));
    EXPECT_EQ(reported.front().kind, UpdateOutcome::Kind::upToDate);
    EXPECT_TRUE(outcomes.isEmpty());
    // The stored time is refreshed to at least the test's own "now".
    EXPECT_GE(store.value(QStringLiteral("PloverkitLastUpdateCheck")).toDouble(), now);

    // An offer is shown.
    publish(QStringLiteral("9.0.0"), makeTarGz(releaseEntries(QStringLiteral("9.0.0"))));
    // With no stored time, the check is due at once.
    store.remove(QStringLiteral("PloverkitLastUpdateCheck"));
    updater->checkInBackgroundIfDue();
    ASSERT_TRUE(waitUntil([&] { return !outcomes.isEmpty(); }, 30000));
    EXPECT_EQ(outcomes.front().text, QStringLiteral("Ploverkit 9.0.0 is available."));
}

// A window built from an offer shows Install as the default button beside Not Now. Clicking
// Install replaces the buttons with a progress bar that reaches its maximum of 1000, and the
// window closes on relaunch. An up-to-date window has only OK and closes on Ctrl+W.
TEST_F(SelfUpdaterTest, TheUpdateWindowOffersTheInstall) {
    ASSERT_TRUE(server.isListening());
    publish(QStringLiteral("9.0.0"), makeTarGz(releaseEntries(QStringLiteral("9.0.0"))));
    auto updater = makeUpdater();
    updater->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return !outcomes.isEmpty(); }, 30000));

    UpdateCheckWindow window(outcomes.front(), *updater);
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("updateOutcomeText"))->text(),
              QStringLiteral("Ploverkit 9.0.0 is available."));
    auto* install = window.findChild<QPushButton*>(QStringLiteral("installButton"));
    ASSERT_NE(install, nullptr);
    EXPECT_TRUE(install->isDefault());
    EXPECT_EQ(window.findChild<QPushButton*>(QStringLiteral("notNowButton"))->text(),
              QStringLiteral("Not Now"));
    saveScreenshotAtNaturalSize(window, QStringLiteral("update-available"));

    window.show();
    install->click();
    // The window stays, showing the download's progress in place of the buttons, to the end.
    EXPECT_TRUE(window.isVisible());
    auto* progress = window.findChild<QProgressBar*>(QStringLiteral("updateProgress"));
    ASSERT_NE(progress, nullptr);
    int furthest = 0;
    // Keeps the highest value the bar ever reached, so the later check passes even if the bar
    // jumps straight to the end, but fails if it stops short.
    QObject::connect(progress, &QProgressBar::valueChanged,
                     [&](int value) { furthest = std::max(furthest, value); });
    // A child added to a shown window shows on the next turn.
    EXPECT_TRUE(waitUntil([&] { return progress->isVisibleTo(&window); }));
    EXPECT_FALSE(install->isVisibleTo(&window));
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("updateOutcomeText"))->text(),
              QStringLiteral("Downloading Ploverkit 9.0.0…"));
    saveScreenshotAtNaturalSize(window, QStringLiteral("update-downloading"));
    ASSERT_TRUE(waitUntil([&] { return !relaunches.isEmpty(); }, 30000));
    EXPECT_EQ(furthest, progress->maximum());
    EXPECT_EQ(progress->maximum(), 1000);
    EXPECT_FALSE(window.isVisible());

    // Built from an outcome made by hand; no check runs.
    UpdateCheckWindow upToDate(
        {UpdateOutcome::Kind::upToDate, QStringLiteral("Ploverkit is up to date."), {}}, *updater);
    EXPECT_EQ(upToDate.findChild<QPushButton*>(QStringLiteral("installButton")), nullptr);
    EXPECT_NE(upToDate.findChild<QPushButton*>(QStringLiteral("okButton")), nullptr);

    // The key window's Close command: Ctrl+W closes it as its close button would.
    upToDate.show();
    upToDate.activateWindow();
    // Key events go to the active window, so the test waits for activation before sending Ctrl+W.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &upToDate; }));
    QTest::keyClick(&upToDate, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return !upToDate.isVisible(); }));
}

} // namespace

namespace {

// Runs `command` with sh in `folder`; its standard output, or none when it failed.
std::optional<QByteArray> shell(const QString& command, const QString& folder) {
    // The ten-minute timeout allows for a full cmake install. Output is returned only when the
    // command exits normally with status 0.
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

// Follows the release steps with the real tools: install the build into a staging prefix, tar it,
// make an Ed25519 key and sign the archive with openssl. It then checks that the key decodes, that
// the signature verifies (and fails after one extra byte), and that the archive unpacks with every
// layout file present.
TEST(UpdateRelease, AnInstallPackedAndSignedAsTheReadmeSaysIsAccepted) {
    QTemporaryDir folder;
    // The executable is built into <build>/bin.
    const QString build = QFileInfo(QStringLiteral(PLOVERKIT_EXECUTABLE))
                              .dir()
                              .absoluteFilePath(QStringLiteral(".."));
    // Installs into "stage" inside the temporary folder. The tar command below archives "." from
    // there, so its entries start with "./", as releaseEntries writes them.
    ASSERT_TRUE(shell(QStringLiteral("cmake --install '%1' --prefix stage >/dev/null").arg(build),
                      folder.path()));
    ASSERT_TRUE(shell(QStringLiteral("tar -C stage -czf release.tar.gz ."), folder.path()));
    ASSERT_TRUE(
        shell(QStringLiteral("openssl genpkey -algorithm ed25519 -out key.pem"), folder.path()));
    // The DER public key ends with the 32 raw key bytes, so tail -c 32 keeps just the Ed25519 key
    // before it is base64-encoded.
    const auto publicKey =
        shell(QStringLiteral("openssl pkey -in key.pem -pubout -outform DER | tail -c 32 | base64"),
              folder.path());
    // -rawin signs the file's bytes directly, as Ed25519 requires, and base64 -w0 keeps the
    // signature on one line.
    const auto signature = shell(QStringLiteral("openssl pkeyutl -sign -inkey key.pem -rawin -in "
                                                "release.tar.gz | base64 -w0"),
                                 folder.path());
    ASSERT_TRUE(publicKey && signature);

    QFile file(folder.path() + QStringLiteral("/release.tar.gz"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray archive = file.readAll();
    const auto key = decodeUpdatePublicKey(QString::fromLatin1(*publicKey));
    ASSERT_TRUE(key);
    EXPECT_TRUE(isValidUpdateSignature(*key, archive, QByteArray::fromBase64(*signature)));
    EXPECT_FALSE(isValidUpdateSignature(*key, archive + "x", QByteArray::fromBase64(*signature)));

    UpdateStagingFolder staging(folder.path());
    // Only the layout's file list is used, so the prefix does not matter.
    const UpdateLayout layout = UpdateLayout::forPrefix(QStringLiteral("/unused"));
    // nullopt means the unpack reported no error.
    EXPECT_EQ(unpackUpdateArchive(archive, staging.path(), layout.files), std::nullopt);
    for (const QString& installed : layout.files)
        EXPECT_TRUE(QFileInfo(staging.path() + u'/' + installed).isFile())
            << installed.toStdString();
}

} // namespace
