/*
 * Tests for ProjectWorkspace. They cover opening a project folder through a resolver and a
 * preferences store, and the per-project hidden set, script order and package-manager override,
 * each kept in a store dictionary keyed by folder. They also cover writing AGENTS.md and reloading
 * after package.json changes on disk. ProjectWorkspaceScripts builds a fresh temporary project and
 * in-memory store for each test. ProjectWorkspaceReload opens that project in SetUp with a short
 * reload delay and counts `changed` signals, and ProjectWorkspaceInPlaceReload rewrites
 * package.json without replacing the file.
 */
#include "Ploverkit/model/PreferencesStore.h"
#include "Ploverkit/model/ProjectWorkspace.h"
#include "WorkspaceTestSupport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ploverkit {
namespace {

using test::packageJson;
using test::TestArea;

// Converted once so the store dictionaries can be read and compared by QString key.
const QString kHidden = QString(preferenceKeys::hiddenScriptsByProject);
const QString kOrder = QString(preferenceKeys::scriptOrderByProject);
const QString kOverrides = QString(preferenceKeys::managerOverrides);

// Returns null when open fails, so a test can ASSERT_TRUE on the pointer instead of touching a
// value that isn't there.
std::shared_ptr<ProjectWorkspace> openWorkspace(const TestArea& area, const QString& folder,
                                                PreferencesStore& store) {
    auto opened = ProjectWorkspace::open(folder, area.resolver(), store);
    auto* workspace = (opened ? &opened.value() : nullptr);
    return workspace ? *workspace : nullptr;
}

// Keeps the scripts' order, so lists compare directly against a QStringList.
QStringList names(const QList<ProjectScript>& scripts) {
    QStringList list;
    for (const auto& script : scripts)
        list.append(script.name);
    return list;
}

// The fixture has a heading, "::: Build :::", followed by three scripts in file order: dev, build,
// test.
class ProjectWorkspaceScripts : public ::testing::Test {
protected:
    TestArea area;
    MemoryPreferencesStore store;
    // Built from `area`, so `area` must stay declared above it; members initialise in declaration
    // order.
    QString folder = area.project(
        QStringLiteral("app"),
        packageJson({{"::: Build :::", ""}, {"dev", "vite"}, {"build", "tsc"}, {"test", "jest"}}));
};

// The trailing "/./" is standardised away. Selection skips the heading and lands on "dev", the
// first selectable script.
TEST_F(ProjectWorkspaceScripts, OpensWithStandardizedFolderAndFirstVisibleSelection) {
    auto workspace = openWorkspace(area, folder + QStringLiteral("/./"), store);
    ASSERT_TRUE(workspace);
    EXPECT_EQ(workspace->folderURL(), folder);
    EXPECT_EQ(workspace->selectedScriptID(), QStringLiteral("dev"));
    EXPECT_FALSE(workspace->errorMessage());
    EXPECT_TRUE(workspace->isWatching());
}

// With no package.json, open yields the error instead of a workspace.
TEST_F(ProjectWorkspaceScripts, FolderWithoutPackageJsonGivesTheLoadError) {
    const QString empty = area.project(QStringLiteral("empty"), {});
    auto opened = ProjectWorkspace::open(empty, area.resolver(), store);
    ASSERT_TRUE(!opened);
    EXPECT_EQ(opened.error(), ProjectLoadError::noPackageJSON());
}

// The stored order names only "test". It comes first and the rest follow in file order, with
// hidden "dev" still listed. Selection is "test", the first visible script in that order.
TEST_F(ProjectWorkspaceScripts, ReadsStoredHiddenSetAndOrder) {
    store.setDictionaryEntry(kHidden, folder, QStringList{QStringLiteral("dev")});
    store.setDictionaryEntry(kOrder, folder, QStringList{QStringLiteral("test")});
    auto workspace = openWorkspace(area, folder, store);
    ASSERT_TRUE(workspace);
    EXPECT_EQ(names(workspace->displayOrder()),
              (QStringList{"test", "::: Build :::", "dev", "build"}));
    EXPECT_EQ(workspace->selectedScriptID(), QStringLiteral("test"));
    EXPECT_EQ(names(workspace->hiddenScripts()), QStringList{"dev"});
}

// Hiding writes only this folder's key; the entry for `other` is kept.
TEST_F(ProjectWorkspaceScripts, HiddenNamesAreStoredSortedByCodePointAndOtherProjectsSurvive) {
    const QString other = QStringLiteral("/somewhere/else");
    store.setDictionaryEntry(kHidden, other, QStringList{QStringLiteral("lint")});
    // U+FF21 sorts before U+1F600 by code point, after it by UTF-16 code unit.
    const QString fullwidth = QString(QChar(0xFF21));
    // A four-byte UTF-8 sequence, so in UTF-16 it is a surrogate pair whose first unit sorts below
    // U+FF21.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString unicodeFolder = area.project(
        QStringLiteral("unicode"), QByteArray("{\"scripts\": {\"b\": \"\", \"") + emoji.toUtf8() +
                                       "\": \"\", \"" + fullwidth.toUtf8() +
                                       "\": \"\", \"a\": \"\", \"B\": \"\"}}");
    auto workspace = openWorkspace(area, unicodeFolder, store);
    ASSERT_TRUE(workspace);
    for (const QString& name :
         {emoji, QStringLiteral("b"), fullwidth, QStringLiteral("a"), QStringLiteral("B")})
        workspace->hideScript(name);

    const QJsonObject stored = store.value(kHidden).toObject();
    // By code point: "B" 0x42 < "a" 0x61 < "b" 0x62 < U+FF21 < U+1F600. The names were hidden in a
    // different order.
    EXPECT_EQ(stored.value(unicodeFolder).toArray(), (QJsonArray{"B", "a", "b", fullwidth, emoji}));
    EXPECT_EQ(stored.value(other).toArray(), QJsonArray{"lint"});
}

// Hiding "build" leaves "dev" selected. Hiding "dev" skips the hidden "build" and selects "test".
// Hiding the heading is ignored.
TEST_F(ProjectWorkspaceScripts, HidingMovesTheSelectionOnlyWhenItHidesTheSelectedScript) {
    auto workspace = openWorkspace(area, folder, store);
    ASSERT_TRUE(workspace);
    workspace->hideScript(QStringLiteral("build"));
    EXPECT_EQ(workspace->selectedScriptID(), QStringLiteral("dev"));
    workspace->hideScript(QStringLiteral("dev"));
    EXPECT_EQ(workspace->selectedScriptID(), QStringLiteral("test"));
    workspace->hideScript(QStringLiteral("::: Build :::"));
    EXPECT_FALSE(workspace->hiddenScriptIDs().contains(QStringLiteral("::: Build :::")));
    // Listed in file order, not in the order they were hidden.
    EXPECT_EQ(names(workspace->hiddenScripts()), (QStringList{"dev", "build"}));
}

TEST_F(ProjectWorkspaceScripts, HideAllAndShowAll) {
    store.setDictionaryEntry(kHidden, folder, QStringList{QStringLiteral("gone")});
    auto workspace = openWorkspace(area, folder, store);
    ASSERT_TRUE(workspace);

    // Nothing visible remains, so there is no selection.
    workspace->hideAllScripts();
    EXPECT_FALSE(workspace->selectedScriptID());
    EXPECT_FALSE(workspace->hasVisibleScripts());
    // Replaced, so the stale name is dropped; headings are never hidden.
    EXPECT_EQ(store.value(kHidden).toObject().value(folder).toArray(),
              (QJsonArray{"build", "dev", "test"}));

    int announcements = 0;
    QObject::connect(workspace.get(), &ProjectWorkspace::changed, [&] { ++announcements; });
    // Every script is already hidden, so nothing changes and no `changed` signal is sent.
    workspace->hideAllScripts();
    EXPECT_EQ(announcements, 0);

    // Showing all removes the folder's key rather than storing an empty list, and selects "dev"
    // again.
    workspace->showAllScripts();
    EXPECT_EQ(workspace->selectedScriptID(), QStringLiteral("dev"));
    EXPECT_FALSE(store.value(kHidden).toObject().contains(folder));
    EXPECT_EQ(announcements, 1);
}

// Only "gone" is stored, and it matches no script in the file, so showing all leaves the store
// untouched.
TEST_F(ProjectWorkspaceScripts, ShowAllKeepsStaleNamesWhenNoCurrentScriptIsHidden) {
    store.setDictionaryEntry(kHidden, folder, QStringList{QStringLiteral("gone")});
    auto workspace = openWorkspace(area, folder, store);
    ASSERT_TRUE(workspace);
    workspace->showAllScripts();
    EXPECT_EQ(store.value(kHidden).toObject().value(folder).toArray(), QJsonArray{"gone"});
}

TEST_F(ProjectWorkspaceScripts, MovingStoresTheCompleteOrderAndNoOpsWriteNothing) {
    auto workspace = openWorkspace(area, folder, store);
    ASSERT_TRUE(workspace);
    // Moving onto itself or onto an unknown name changes nothing and writes no order.
    workspace->moveScript(QStringLiteral("dev"), QStringLiteral("dev"));
    workspace->moveScript(QStringLiteral("dev"), QStringLiteral("missing"));
    EXPECT_TRUE(store.value(kOrder).isUndefined());

    // "test" is placed before "dev". The stored order is the complete list, heading included, not
    // just the moved name.
    workspace->moveScript(QStringLiteral("test"), QStringLiteral("dev"));
    const QStringList expected{"::: Build :::", "test", "dev", "build"};
    EXPECT_EQ(workspace->customScriptOrderIDs(), expected);
    EXPECT_EQ(store.value(kOrder).toObject().value(folder).toArray(),
              QJsonArray::fromStringList(expected));

    // Reset clears the custom order and removes the folder's key.
    workspace->resetScriptOrder();
    EXPECT_TRUE(workspace->customScriptOrderIDs().isEmpty());
    EXPECT_FALSE(store.value(kOrder).toObject().contains(folder));
}

TEST_F(ProjectWorkspaceScripts, ManagerOverrideRemovesAndRestoresTheWarning) {
    // Two lockfiles make the manager ambiguous, which raises the warning.
    const QString several = area.project(QStringLiteral("several"), packageJson({{"dev", "x"}}));
    test::writeFile(several + QStringLiteral("/yarn.lock"), "");
    test::writeFile(several + QStringLiteral("/package-lock.json"), "{}");
    const QString warning = QStringLiteral(
        "Several package-manager lockfiles were found. Choose the manager for this project.");
    // An override for another folder, which must survive the writes for this one.
    store.setDictionaryEntry(kOverrides, QStringLiteral("/other"), QStringLiteral("bun"));

    auto workspace = openWorkspace(area, several, store);
    ASSERT_TRUE(workspace);
    EXPECT_EQ(workspace->errorMessage(), warning);

    // The override is stored by name ("pnpm") and replaces the warning with no message.
    workspace->setManagerOverride(PackageManager::pnpm);
    EXPECT_FALSE(workspace->errorMessage());
    EXPECT_EQ(workspace->managerOverride(), PackageManager::pnpm);
    EXPECT_EQ(store.value(kOverrides).toObject(),
              (QJsonObject{{"/other", "bun"}, {several, "pnpm"}}));

    // A reopened project with a choice made by hand shows no warning.
    EXPECT_FALSE(openWorkspace(area, several, store)->errorMessage());

    // Clearing the override brings the warning back, replacing whatever message was shown at the
    // time.
    workspace->setErrorMessage(QStringLiteral("something else"));
    workspace->setManagerOverride(std::nullopt);
    EXPECT_EQ(workspace->errorMessage(), warning);
    EXPECT_EQ(store.value(kOverrides).toObject(), (QJsonObject{{"/other", "bun"}}));
}

TEST_F(ProjectWorkspaceScripts, MistypedOverrideDictionaryReadsAsNoOverride) {
    // One value of the wrong type (3) makes the whole dictionary read as no override, even this
    // folder's valid "pnpm".
    store.setValue(kOverrides, QJsonObject{{folder, "pnpm"}, {"/other", 3}});
    auto workspace = openWorkspace(area, folder, store);
    ASSERT_TRUE(workspace);
    EXPECT_FALSE(workspace->managerOverride());
    // Manager names are matched case-sensitively, so "PNPM" is not recognised.
    store.setValue(kOverrides, QJsonObject{{folder, "PNPM"}});
    EXPECT_FALSE(workspace->managerOverride());
}

TEST_F(ProjectWorkspaceScripts, UpdateAgentsFileWritesTheSectionOrShowsTheFailure) {
    auto workspace = openWorkspace(area, folder, store);
    ASSERT_TRUE(workspace);
    // The written section quotes the given executable path with "status", in backticks.
    workspace->updateAgentsFile(QStringLiteral("/opt/ploverkit/bin/ploverkit"));
    QFile written(folder + QStringLiteral("/AGENTS.md"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("`/opt/ploverkit/bin/ploverkit status`"));
    EXPECT_FALSE(workspace->errorMessage());

    // Bytes that aren't valid UTF-8 make the update fail, and the failure is shown as the error
    // message.
    test::writeFile(folder + QStringLiteral("/AGENTS.md"), "bad \xff\xfe bytes");
    workspace->updateAgentsFile(QStringLiteral("/opt/ploverkit/bin/ploverkit"));
    ASSERT_TRUE(workspace->errorMessage());
    EXPECT_TRUE(workspace->errorMessage()->startsWith(
        QStringLiteral("Ploverkit couldn’t update AGENTS.md: ")));
}

// -- Reloading when the folder changes -----------------------------------------------------

class ProjectWorkspaceReload : public ProjectWorkspaceScripts {
protected:
    // Short, so that showing that nothing more happens takes a few of them, not seconds.
    static constexpr std::chrono::milliseconds kReloadDelay{20};

    // An ASSERT failing here stops the test before its body runs. The counter is connected after
    // open, so it counts only later announcements.
    void SetUp() override {
        workspace = openWorkspace(area, folder, store);
        ASSERT_TRUE(workspace);
        workspace->setReloadDelay(kReloadDelay);
        QObject::connect(workspace.get(), &ProjectWorkspace::changed, [this] { ++announcements; });
    }

    // Whether `happened` comes true within ten reload delays: a reload still to come would
    // come by then.
    bool happensLater(const std::function<bool()>& happened) {
        // Ten delays of 20 ms: 200 ms.
        return test::waitUntil(happened, 10 * kReloadDelay);
    }

    // Goes through test::replaceFile, as opposed to the in-place writes of the subclass below.
    void rewrite(const QByteArray& text) {
        test::replaceFile(folder + QStringLiteral("/package.json"), text);
    }

    // Uses waitUntil's own timeout, so a slow reload is waited for longer than happensLater waits.
    bool waitForReload(const std::function<bool()>& done) { return test::waitUntil(done); }

    std::shared_ptr<ProjectWorkspace> workspace;
    int announcements = 0;
};

// Ten quick rewrites are coalesced into one reload, and that reload reads the last version.
TEST_F(ProjectWorkspaceReload, BurstOfChangesLeadsToOneReload) {
    for (int i = 0; i < 10; ++i)
        rewrite(packageJson({{"dev", "vite"}, {"build", QByteArray::number(i).constData()}}));
    ASSERT_TRUE(waitForReload([&] { return announcements > 0; }));
    EXPECT_FALSE(happensLater([&] { return announcements > 1; }));
    EXPECT_EQ(announcements, 1);
    // Index 1 is "build", which carries the loop's last value.
    EXPECT_EQ(workspace->project().scripts.at(1).command, QStringLiteral("9"));
}

// "build", the selected script, disappears from the file. "dev" is hidden, so the new first
// visible script is "lint".
TEST_F(ProjectWorkspaceReload, RemovedSelectedScriptSelectsTheFirstVisibleOne) {
    workspace->setSelectedScriptID(QStringLiteral("build"));
    workspace->hideScript(QStringLiteral("dev"));
    rewrite(packageJson({{"dev", "vite"}, {"lint", "eslint"}, {"test", "jest"}}));
    ASSERT_TRUE(waitForReload([&] { return workspace->project().scripts.size() == 3; }));
    EXPECT_EQ(workspace->selectedScriptID(), QStringLiteral("lint"));
    // Hidden names are not pruned on reload.
    EXPECT_TRUE(workspace->hiddenScriptIDs().contains(QStringLiteral("dev")));
}

TEST_F(ProjectWorkspaceReload, SelectionOfARemainingScriptStays) {
    workspace->setSelectedScriptID(QStringLiteral("test"));
    rewrite(packageJson({{"test", "jest"}, {"dev", "vite"}}));
    ASSERT_TRUE(waitForReload([&] { return workspace->project().scripts.size() == 2; }));
    EXPECT_EQ(workspace->selectedScriptID(), QStringLiteral("test"));
}

// Both scripts in the new file are still hidden, so nothing can be selected.
TEST_F(ProjectWorkspaceReload, WithEverythingHiddenNothingIsSelectedAfterReload) {
    workspace->hideAllScripts();
    rewrite(packageJson({{"dev", "vite"}, {"build", "tsc"}}));
    ASSERT_TRUE(waitForReload([&] { return workspace->project().scripts.size() == 2; }));
    EXPECT_FALSE(workspace->selectedScriptID());
}

// A deleted file keeps the last good four entries (heading included) and shows the loader's
// message. A valid file withdraws the message.
TEST_F(ProjectWorkspaceReload, DeletedPackageJsonShowsTheErrorAndItsReturnWithdrawsIt) {
    const QString path = folder + QStringLiteral("/package.json");
    QFile::remove(path);
    ASSERT_TRUE(waitForReload([&] { return workspace->errorMessage().has_value(); }));
    EXPECT_EQ(workspace->errorMessage(),
              QStringLiteral("This folder doesn’t contain a package.json file."));
    EXPECT_EQ(workspace->project().scripts.size(), 4);

    rewrite(packageJson({{"dev", "vite"}}));
    ASSERT_TRUE(waitForReload([&] { return workspace->project().scripts.size() == 1; }));
    EXPECT_FALSE(workspace->errorMessage());
}

// After a failed parse, a valid reload withdraws only the loader's own message; one set meanwhile
// by other code stays.
TEST_F(ProjectWorkspaceReload, InvalidJsonKeepsTheScriptsAndAChangedBannerStays) {
    rewrite("{\"scripts\": ");
    ASSERT_TRUE(waitForReload([&] { return workspace->errorMessage().has_value(); }));
    EXPECT_TRUE(workspace->errorMessage()->startsWith(
        QStringLiteral("This package.json file isn’t valid: ")));
    workspace->setErrorMessage(QStringLiteral("Another message"));

    rewrite(packageJson({{"dev", "vite"}}));
    ASSERT_TRUE(waitForReload([&] { return workspace->project().scripts.size() == 1; }));
    EXPECT_EQ(workspace->errorMessage(), QStringLiteral("Another message"));
}

// Written in place, as `npm pkg set`, writeFileSync and editors that save in place do: the
// same file, no entry of the folder changes.
class ProjectWorkspaceInPlaceReload : public ProjectWorkspaceReload {
protected:
    // Shows whether the file was replaced: an in-place write keeps the inode. The result of stat
    // is not checked.
    ino_t inode() const {
        struct stat status {};
        ::stat(QFile::encodeName(path).constData(), &status);
        return status.st_ino;
    }
    // Opens the file without replacing it, truncating it or not, writes and closes it.
    void writeInPlace(const QByteArray& text, bool truncate = true) const {
        // There is no O_CREAT, so the file must already exist. Without O_TRUNC the text overwrites
        // from offset 0.
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CLOEXEC | (truncate ? O_TRUNC : 0));
        // An ASSERT in a void helper returns only from the helper; the test continues.
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, text.constData(), size_t(text.size())), text.size());
        ::close(fd);
    }

    // Built from the base fixture's `folder`, which is initialised first.
    const QString path = folder + QStringLiteral("/package.json");
};

// An unchanged inode shows the file was rewritten, not replaced.
TEST_F(ProjectWorkspaceInPlaceReload, AWriteInPlaceIsReloaded) {
    const ino_t before = inode();
    writeInPlace(packageJson({{"dev", "vite"}, {"another", "echo another"}}));
    ASSERT_TRUE(waitForReload([&] { return workspace->project().scripts.size() == 2; }));
    EXPECT_EQ(workspace->project().scripts.at(1).name, QStringLiteral("another"));
    EXPECT_EQ(inode(), before);
}

TEST_F(ProjectWorkspaceInPlaceReload, TruncatedThenWrittenInTwoStepsLeavesNoErrorBehind) {
    // The empty file is seen on its own first, as a slow writer would leave it.
    writeInPlace({});
    ASSERT_TRUE(waitForReload([&] { return workspace->errorMessage().has_value(); }));
    EXPECT_TRUE(workspace->errorMessage()->startsWith(
        QStringLiteral("This package.json file isn’t valid: ")));
    EXPECT_EQ(workspace->project().scripts.size(), 4) << "the last good scripts stay";

    // The file is empty, so this non-truncating write leaves exactly the new text.
    writeInPlace(packageJson({{"dev", "vite"}}), false);
    ASSERT_TRUE(waitForReload([&] { return workspace->project().scripts.size() == 1; }));
    EXPECT_FALSE(workspace->errorMessage());

    // Both steps at once: only the whole file is ever what stays.
    writeInPlace({});
    // Truncation and rewrite come back to back. Any reload of the empty moment must not leave its
    // error or lose scripts once the full file is read.
    writeInPlace(packageJson({{"dev", "vite"}, {"lint", "eslint"}}), false);
    ASSERT_TRUE(waitForReload([&] { return workspace->project().scripts.size() == 2; }));
    EXPECT_FALSE(happensLater(
        [&] { return workspace->project().scripts.size() != 2 || workspace->errorMessage(); }));
    EXPECT_EQ(workspace->project().scripts.size(), 2);
    EXPECT_FALSE(workspace->errorMessage());
}

TEST_F(ProjectWorkspaceInPlaceReload, ABurstOfWritesReloadsSparinglyAndEndsWithTheLast) {
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> reloads;
    QObject::connect(workspace.get(), &ProjectWorkspace::changed,
                     [&] { reloads.push_back(clock.elapsed()); });
    // A hundred in-place writes. Every tenth one spins the event loop for 20 ms, so some reloads
    // can fire mid-burst.
    for (int i = 0; i < 100; ++i) {
        writeInPlace(packageJson({{"dev", QByteArray::number(i).constData()}}));
        if (i % 10 == 0)
            test::spinFor(20); // the writes and the event loop interleave
    }
    ASSERT_TRUE(waitForReload([&] {
        return workspace->project().scripts.size() == 1 &&
               workspace->project().scripts.front().command == QStringLiteral("99");
    }));
    EXPECT_FALSE(happensLater([&] {
        return workspace->project().scripts.front().command != QStringLiteral("99") ||
               workspace->errorMessage();
    }));
    EXPECT_EQ(workspace->project().scripts.front().command, QStringLiteral("99"));
    EXPECT_FALSE(workspace->errorMessage());
    // At least one reload must have happened for the spacing check to mean anything.
    ASSERT_FALSE(reloads.empty());
    // Each reload waits for the folder to be quiet for the whole delay.
    for (std::size_t i = 1; i < reloads.size(); ++i)
        EXPECT_GE(reloads[i] - reloads[i - 1], kReloadDelay.count())
            << "reloads " << i - 1 << " and " << i;
}

// Shut down right after the rewrite, before the delay can elapse, so the reload never comes and
// all four entries stay.
TEST_F(ProjectWorkspaceReload, ShutDownStopsReloading) {
    rewrite(packageJson({{"dev", "vite"}}));
    workspace->shutDown();
    EXPECT_FALSE(happensLater([&] { return workspace->project().scripts.size() != 4; }));
    EXPECT_EQ(workspace->project().scripts.size(), 4);
    EXPECT_FALSE(workspace->isWatching());
}

} // namespace
} // namespace ploverkit
