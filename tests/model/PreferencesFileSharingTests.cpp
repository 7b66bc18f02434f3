// One preferences file shared by several copies of the application, and files that are
// not what they should be.
#include "Ploverkit/model/AppModel.h"
#include "Ploverkit/model/FilePreferencesStore.h"
#include "Ploverkit/model/PreferencesFileHousekeeping.h"
#include "WorkspaceTestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

// While it lives, no file of this process can grow past empty, which fails a save even for
// root (whom a read-only folder doesn't stop).
class NoFileMayGrow {
public:
    NoFileMayGrow() {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit none = previous_;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    ~NoFileMayGrow() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    NoFileMayGrow(const NoFileMayGrow&) = delete;
    NoFileMayGrow& operator=(const NoFileMayGrow&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

// Another program that holds the preferences file's lock, as `flock FILE.lock sleep 60` does,
// until it is ended.
class LockHolder {
public:
    explicit LockHolder(const QString& lockPath)
        : lockPath_(lockPath) {
        // A group of its own, so that the sleep that inherits the lock ends with flock.
        process_.setChildProcessModifier([] { ::setpgid(0, 0); });
        process_.start(QStringLiteral("/usr/bin/flock"),
                       {lockPath, QStringLiteral("sleep"), QStringLiteral("120")});
        process_.waitForStarted(10000);
    }
    ~LockHolder() { end(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // Whether the program is there and holds the lock, as a try of our own finds.
    bool holdsTheLock() const {
        if (process_.state() != QProcess::Running)
            return false;
        const UniqueFd probe(
            ::open(QFile::encodeName(lockPath_).constData(), O_RDWR | O_CLOEXEC | O_NOCTTY));
        return probe && ::flock(probe.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    }
    bool isRunning() const { return process_.state() == QProcess::Running; }
    void end() {
        if (process_.state() == QProcess::NotRunning)
            return;
        ::kill(-static_cast<pid_t>(process_.processId()), SIGKILL);
        process_.waitForFinished(10000);
    }

private:
    QString lockPath_;
    QProcess process_;
};

class SharedPreferences : public ::testing::Test {
protected:
    SharedPreferences() { QDir().mkpath(folder()); }
    QString folder() const { return root.path() + "/config/Ploverkit"; }
    QString file() const { return folder() + "/preferences.json"; }
    QStringList entries() const {
        return QDir(folder()).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    QTemporaryDir root;
};

// Two models over one preferences file: this copy's, whose store watches the file, and the
// other copy's, made by each test.
class SharedPreferencesBetweenModels : public SharedPreferences {
protected:
    SharedPreferencesBetweenModels() {
        QDir().mkpath(project);
        writeFile(project + "/package.json", packageJson({{"dev", "x"}, {"lint", "y"}}));
        mine.watchForChangesElsewhere();
    }
    // Opens the project in this copy's model; null when it couldn't.
    std::shared_ptr<ProjectWorkspace> openHere() {
        if (!model.openProject(project, true) || model.workspaces().empty())
            return nullptr;
        return model.workspaces().front();
    }

    TestArea area;
    const QString project = area.home() + "/web";
    const ToolResolver resolver{
        {{"PATH", "/usr/bin:/bin"}, {"HOME", area.home()}}, area.home(), std::nullopt};
    FilePreferencesStore mine{file()};
    AppModel model{mine, resolver};
};

} // namespace

TEST_F(SharedPreferences, EachWriteKeepsWhatAnotherCopyWroteMeanwhile) {
    FilePreferencesStore first(file());
    FilePreferencesStore second(file());
    first.setString(preferenceKeys::agentPermission, "denied");
    second.setStringList(preferenceKeys::recentProjectPaths, {"/p/web"});
    first.setDictionaryEntry(preferenceKeys::hiddenScriptsByProject, "/p/a", QStringList{"lint"});
    second.setDictionaryEntry(preferenceKeys::hiddenScriptsByProject, "/p/b", QStringList{"test"});
    EXPECT_EQ(jsonFileObject(file()), QJsonDocument::fromJson(R"({
        "agentPermission": "denied",
        "recentProjectPaths": ["/p/web"],
        "hiddenScriptsByProject": {"/p/a": ["lint"], "/p/b": ["test"]}
    })")
                                          .object());
    // Each copy also reads what it found in the file when it wrote.
    EXPECT_EQ(second.stringValue(preferenceKeys::agentPermission), QString("denied"));
}

TEST_F(SharedPreferences, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kWrites = 40;
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = ::fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            {
                // A change that finds the lock taken goes with the next save, the last one
                // with the store's end, as when the application quits.
                FilePreferencesStore store(file());
                for (int i = 0; i < kWrites; ++i) {
                    store.setString(QStringLiteral("writer%1-%2").arg(w).arg(i), "x");
                    store.setDictionaryEntry("shared", QStringLiteral("%1-%2").arg(w).arg(i),
                                             QString("y"));
                }
            }
            ::_exit(0);
        }
    }
    for (const pid_t writer : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const QJsonObject values = jsonFileObject(file());
    EXPECT_EQ(values.size(), 2 * kWrites + 1);
    EXPECT_EQ(values.value("shared").toObject().size(), 2 * kWrites);
    // Every temporary went into place; none was left behind.
    EXPECT_EQ(entries(), (QStringList{"preferences.json", "preferences.json.lock"}));
}

TEST_F(SharedPreferencesBetweenModels, AModelTakesWhatAnotherCopyChangedAndAnnouncesIt) {
    const auto workspace = openHere();
    ASSERT_TRUE(workspace);
    int permissionChanged = 0;
    int recentChanged = 0;
    int workspaceChanged = 0;
    QObject::connect(&model, &AppModel::agentPermissionChanged, [&] { ++permissionChanged; });
    QObject::connect(&model, &AppModel::recentProjectsChanged, [&] { ++recentChanged; });
    QObject::connect(workspace.get(), &ProjectWorkspace::changed, [&] { ++workspaceChanged; });

    // The other copy: turns agents off, remembers another project, hides a script here.
    FilePreferencesStore theirs(file());
    AppModel other(theirs, resolver);
    other.setAgentPermission(AgentPermission::denied);
    other.rememberRecentProject(area.home() + "/elsewhere");
    ASSERT_TRUE(other.openProject(project, true));
    other.workspaces().front()->hideScript("lint");

    EXPECT_TRUE(waitUntil([&] {
        return model.agentPermission() == AgentPermission::denied &&
               model.recentProjects() == QStringList{project, area.home() + "/elsewhere"} &&
               workspace->hiddenScriptIDs() == QSet<QString>{"lint"};
    }));
    EXPECT_EQ(permissionChanged, 1);
    EXPECT_EQ(recentChanged, 1);
    EXPECT_GE(workspaceChanged, 1);

    // This copy's own next write keeps the other's settings.
    model.rememberRecentProject(area.home() + "/mine");
    const QJsonObject stored = jsonFileObject(file());
    EXPECT_EQ(stored.value("agentPermission").toString(), "denied");
    EXPECT_EQ(stored.value("hiddenScriptsByProject").toObject().value(project), QJsonArray{"lint"});
    other.setAgentPermission(AgentPermission::allowed);
    EXPECT_TRUE(waitUntil([&] { return model.agentPermission() == AgentPermission::allowed; }));
}

// Where the system has no inotify instance to spare, another copy's change is still taken in,
// by looking at the file now and then.
TEST_F(SharedPreferences, WithoutInotifyAnotherCopysChangeIsStillTaken) {
    FilePreferencesStore mine(file());
    QStringList announced;
    mine.onChangedElsewhere = [&](const QStringList& keys) { announced += keys; };
    mine.watchForChangesElsewhere(InotifyHub::unavailable(EMFILE));
    FilePreferencesStore theirs(file());
    theirs.setString(preferenceKeys::agentPermission, "denied");
    EXPECT_TRUE(waitUntil([&] { return announced.contains("agentPermission"); }));
    EXPECT_EQ(mine.stringValue(preferenceKeys::agentPermission), QString("denied"));
}

TEST_F(SharedPreferences, AChangeWhoseSaveFailedStaysInEffectAndGoesWithTheNextSave) {
    writeFile(file(), R"({"agentPermission": "allowed"})");
    FilePreferencesStore mine(file());
    mine.watchForChangesElsewhere();
    QStringList announced;
    mine.onChangedElsewhere = [&](const QStringList& keys) { announced += keys; };
    {
        const NoFileMayGrow full;
        mine.setString(preferenceKeys::agentPermission, "denied");
    }
    ASSERT_EQ(jsonFileObject(file()).value("agentPermission").toString(), "allowed");
    EXPECT_EQ(mine.saveProblem(), "Ploverkit couldn’t save your settings to “" + file() +
                                      "”: File too large. They stay in effect while Ploverkit "
                                      "runs, and Ploverkit keeps trying to save them.");

    // The failed save's own events in the folder, then another copy's change, are taken in;
    // neither brings back what the file still says about the failed key.
    FilePreferencesStore theirs(file());
    theirs.setStringList(preferenceKeys::recentProjectPaths, {"/p/web"});
    ASSERT_TRUE(waitUntil([&] { return announced.contains(preferenceKeys::recentProjectPaths); }));
    EXPECT_EQ(mine.stringValue(preferenceKeys::agentPermission), QString("denied"));
    EXPECT_FALSE(announced.contains(preferenceKeys::agentPermission));

    mine.setDictionaryEntry(preferenceKeys::hiddenScriptsByProject, "/p/web", QStringList{"lint"});
    const QJsonObject stored = jsonFileObject(file());
    EXPECT_EQ(stored.value("agentPermission").toString(), "denied");
    EXPECT_EQ(stored.value("recentProjectPaths"), QJsonArray{"/p/web"});
    EXPECT_EQ(mine.saveProblem(), std::nullopt);
}

// Another program holding the lock (a copy stopped with Ctrl+Z while saving, `flock` by
// hand) must not hold up the main thread: the change takes effect at once, the failed save
// is said once the lock stays taken, and the save goes through when the lock is free.
TEST_F(SharedPreferences, AChangeNeverWaitsForALockAnotherProgramHolds) {
    writeFile(file(), R"({"recentProjectPaths": ["/p/old"]})");
    FilePreferencesStore mine(file());
    int problemsSaid = 0;
    mine.onSaveProblem = [&] { ++problemsSaid; };
    LockHolder holder(file() + ".lock");
    ASSERT_TRUE(waitUntil([&] { return holder.holdsTheLock(); }));

    mine.setString(preferenceKeys::agentPermission, "denied");
    mine.setDictionaryEntry(preferenceKeys::hiddenScriptsByProject, "/p/web", QStringList{"lint"});
    ASSERT_TRUE(holder.isRunning()) << "the change waited for the lock";
    EXPECT_EQ(mine.stringValue(preferenceKeys::agentPermission), QString("denied"));
    ASSERT_TRUE(waitUntil([&] { return mine.saveProblem().has_value(); }));
    EXPECT_TRUE(holder.isRunning());
    EXPECT_EQ(*mine.saveProblem(),
              "Ploverkit couldn’t save your settings to “" + file() +
                  "”: another program holds its lock “" + file() +
                  ".lock”. They stay in effect while Ploverkit runs, and Ploverkit keeps trying "
                  "to save them.");
    EXPECT_EQ(problemsSaid, 1);
    EXPECT_TRUE(jsonFileObject(file()).value("agentPermission").isUndefined());

    // Meanwhile another copy adds its own entry, after its own wait for the lock.
    holder.end();
    FilePreferencesStore theirs(file());
    theirs.setDictionaryEntry(preferenceKeys::hiddenScriptsByProject, "/p/api",
                              QStringList{"test"});
    ASSERT_TRUE(waitUntil([&] { return !mine.saveProblem(); }));
    EXPECT_EQ(problemsSaid, 2);
    const QJsonObject stored = jsonFileObject(file());
    EXPECT_EQ(stored.value("agentPermission").toString(), "denied");
    EXPECT_EQ(stored.value("recentProjectPaths"), QJsonArray{"/p/old"});
    EXPECT_EQ(stored.value("hiddenScriptsByProject").toObject(),
              QJsonDocument::fromJson(R"({"/p/web": ["lint"], "/p/api": ["test"]})").object());
}

TEST_F(SharedPreferencesBetweenModels, AnotherCopysHiddenScriptAndManagerChoiceTakeEffectHere) {
    writeFile(project + "/yarn.lock", "");
    writeFile(project + "/package-lock.json", "{}");
    const QString warning = QStringLiteral(
        "Several package-manager lockfiles were found. Choose the manager for this project.");
    const auto workspace = openHere();
    ASSERT_TRUE(workspace);
    workspace->setSelectedScriptID(QStringLiteral("lint"));
    ASSERT_EQ(workspace->errorMessage(), warning);

    FilePreferencesStore theirs(file());
    AppModel other(theirs, resolver);
    ASSERT_TRUE(other.openProject(project, true));
    other.workspaces().front()->hideScript("lint");
    other.workspaces().front()->setManagerOverride(PackageManager::pnpm);
    ASSERT_TRUE(waitUntil([&] {
        return workspace->managerOverride() == PackageManager::pnpm &&
               workspace->hiddenScriptIDs().contains("lint");
    }));
    EXPECT_EQ(workspace->selectedScriptID(), QStringLiteral("dev"));
    EXPECT_FALSE(workspace->errorMessage());

    other.workspaces().front()->setManagerOverride(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !workspace->managerOverride(); }));
    EXPECT_EQ(workspace->errorMessage(), warning);
}

TEST_F(SharedPreferences, AFileThatIsNoRegularFileIsSetAsideWithoutHangingOrGrowing) {
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
    };
    const Case cases[] = {
        {"FIFO", [](const QString& path) { ::mkfifo(QFile::encodeName(path).constData(), 0600); }},
        {"link to /dev/zero",
         [](const QString& path) { ::symlink("/dev/zero", QFile::encodeName(path).constData()); }},
        {"folder", [](const QString& path) { QDir().mkpath(path); }},
        {"sparse file past the cap",
         [](const QString& path) {
             writeFile(path, "{}");
             ::truncate(QFile::encodeName(path).constData(),
                        static_cast<off_t>(FilePreferencesStore::kMaxFileSize) + 1);
         }},
    };
    for (const Case& c : cases) {
        c.make(file());
        FilePreferencesStore store(file());
        EXPECT_TRUE(store.value(preferenceKeys::agentPermission).isUndefined()) << c.name;
        store.setString(preferenceKeys::agentPermission, "denied");
        EXPECT_EQ(jsonFileObject(file()).value("agentPermission").toString(), "denied") << c.name;
        QFile::remove(file());
    }
    EXPECT_EQ(QDir(folder())
                  .entryList({"preferences.json.corrupt-*"}, QDir::AllEntries | QDir::System)
                  .size(),
              4);
}

TEST_F(SharedPreferences, StartRemovesOnlyItsOwnStaleTemporaries) {
    writeFile(file(), R"({"agentPermission": "denied"})");
    writeFile(folder() + "/.preferences.json.tmp-8123456789", "{\"half");
    writeFile(folder() + "/.other.json.tmp-1", "kept");
    ::symlink("/nonexistent",
              QFile::encodeName(folder() + "/.preferences.json.tmp-link").constData());
    const FilePreferencesStore store(file());
    EXPECT_EQ(store.stringValue(preferenceKeys::agentPermission), QString("denied"));
    EXPECT_EQ(entries(), (QStringList{".other.json.tmp-1", ".preferences.json.tmp-link",
                                      "preferences.json", "preferences.json.lock"}));
}

TEST_F(SharedPreferences, OnlyTheNewestCorruptCopiesAreKept) {
    const QDateTime start = QDateTime::fromString("2026-01-02T03:04:05Z", Qt::ISODate);
    for (int i = 0; i < kCorruptCopiesKept + 3; ++i) {
        writeFile(file(), QByteArray::number(i));
        // Two in the same second, then one a second.
        const auto aside = movePreferencesFileAside(file(), start.addSecs(i / 2));
        ASSERT_TRUE(aside);
    }
    const QStringList kept =
        QDir(folder()).entryList({"preferences.json.corrupt-*"}, QDir::Files, QDir::Name);
    ASSERT_EQ(kept.size(), kCorruptCopiesKept);
    EXPECT_EQ(kept.first(), "preferences.json.corrupt-2026-01-02-030406-2");
    EXPECT_EQ(kept.last(), "preferences.json.corrupt-2026-01-02-030408-2");
    QFile newest(folder() + "/" + kept.last());
    ASSERT_TRUE(newest.open(QIODevice::ReadOnly));
    EXPECT_EQ(newest.readAll(), QByteArray::number(kCorruptCopiesKept + 2));
}
