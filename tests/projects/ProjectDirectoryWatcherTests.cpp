#include "Ploverkit/projects/InotifyHub.h"
#include "Ploverkit/projects/ProjectDirectoryWatcher.h"
#include "support/EventLoopWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace ploverkit;

using ploverkit::test::waitUntil;

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

std::string descriptorTarget(int fd) {
    char target[256] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    return length < 0 ? std::string() : std::string(target, static_cast<std::size_t>(length));
}

// The process's inotify instances.
std::vector<int> inotifyInstances() {
    std::vector<int> found;
    for (const QString& name :
         QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System)) {
        bool isNumber = false;
        const int fd = name.toInt(&isNumber);
        if (isNumber && descriptorTarget(fd) == "anon_inode:inotify")
            found.push_back(fd);
    }
    return found;
}

class ProjectDirectoryWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir(root_.path()).mkdir("project"));
        ASSERT_TRUE(QDir(root_.path()).mkdir("staging"));
        writeFile(projectPath("package.json"), R"({"scripts": {}})");
        watcher_ = std::make_unique<ProjectDirectoryWatcher>(projectPath(), [this] {
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                offMainThread_ = true;
            ++changes_;
        });
        ASSERT_TRUE(watcher_->isWatching());
    }

    QString projectPath(const QString& name = {}) const {
        return root_.path() + "/project" + (name.isEmpty() ? QString() : "/" + name);
    }
    QString stagingPath(const QString& name) const { return root_.path() + "/staging/" + name; }

    // Waits until the application's inotify instance has read every event queued so far, and
    // the watcher has so reported it or passed it over: inotify queues an event as the change
    // is made. Used before asserting that nothing fired.
    static void settle() {
        const auto pending = [] {
            int bytes = 0;
            return ::ioctl(InotifyHub::shared()->descriptor(), FIONREAD, &bytes) == 0 ? bytes : -1;
        };
        ASSERT_TRUE(waitUntil([&] { return pending() == 0; }));
    }

    QTemporaryDir root_;
    std::unique_ptr<ProjectDirectoryWatcher> watcher_;
    int changes_ = 0;
    bool offMainThread_ = false;
};

} // namespace

TEST_F(ProjectDirectoryWatcherTest, ReplacingPackageJSONByRenameFiresOnTheMainThread) {
    writeFile(stagingPath("package.json"), R"({"scripts": {"dev": "vite"}})");
    settle();
    ASSERT_EQ(changes_, 0);
    ASSERT_EQ(std::rename(QFile::encodeName(stagingPath("package.json")).constData(),
                          QFile::encodeName(projectPath("package.json")).constData()),
              0);
    waitUntil([this] { return changes_ > 0; });
    EXPECT_GT(changes_, 0);
    EXPECT_FALSE(offMainThread_);
}

TEST_F(ProjectDirectoryWatcherTest, PackageJSONWrittenInPlaceFiresOtherFilesDoNot) {
    writeFile(projectPath("notes.txt"), "first");
    waitUntil([this] { return changes_ > 0; }); // its creation
    settle();
    const int created = changes_;
    // Another file rewritten in place (a log, a cache) is no change of the project.
    writeFile(projectPath("notes.txt"), "second");
    settle();
    EXPECT_EQ(changes_, created);

    {
        QFile file(projectPath("package.json"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.resize(0);
        file.write(R"({"scripts": {"build": "tsc"}})");
    }
    waitUntil([&] { return changes_ > created; });
    EXPECT_GT(changes_, created);
    EXPECT_FALSE(offMainThread_);
}

// A package.json that links to a file elsewhere, written there in place, also after the
// link was replaced by another.
TEST_F(ProjectDirectoryWatcherTest, ALinkedPackageJSONWrittenAtItsTargetFires) {
    writeFile(stagingPath("first.json"), "{}");
    writeFile(stagingPath("second.json"), "{}");
    ASSERT_TRUE(QFile::remove(projectPath("package.json")));
    ASSERT_TRUE(QFile::link(stagingPath("first.json"), projectPath("package.json")));
    waitUntil([this] { return changes_ > 0; });
    settle();

    for (const char* target : {"first.json", "second.json"}) {
        if (QString::fromLatin1(target) == QStringLiteral("second.json")) {
            ASSERT_TRUE(QFile::remove(projectPath("package.json")));
            ASSERT_TRUE(QFile::link(stagingPath(target), projectPath("package.json")));
            settle();
        }
        const int before = changes_;
        writeFile(stagingPath(target), R"({"scripts": {"dev": "vite"}})");
        waitUntil([&] { return changes_ > before; });
        EXPECT_GT(changes_, before) << target;
    }
}

TEST_F(ProjectDirectoryWatcherTest, DeletingAFileAndRenamingTheFolderFire) {
    ASSERT_TRUE(QFile::remove(projectPath("package.json")));
    waitUntil([this] { return changes_ > 0; });
    EXPECT_GT(changes_, 0);

    const int before = changes_;
    ASSERT_TRUE(QDir(root_.path()).rename("project", "renamed"));
    waitUntil([&] { return changes_ > before; });
    EXPECT_GT(changes_, before);
}

TEST_F(ProjectDirectoryWatcherTest, CancelSilencesTheWatcherAndClosesTheInstanceItHeldLast) {
    const std::vector<int> instances = inotifyInstances();
    ASSERT_EQ(instances.size(), 1u);
    EXPECT_TRUE(::fcntl(instances[0], F_GETFD) & FD_CLOEXEC);

    watcher_->cancel();
    EXPECT_FALSE(watcher_->isWatching());
    EXPECT_TRUE(inotifyInstances().empty());

    // With its descriptor closed nothing is queued for it; given time to fire, it does not.
    writeFile(projectPath("new-file"), "");
    EXPECT_FALSE(waitUntil([this] { return changes_ > 0; }, 300));
    watcher_->cancel(); // a second cancel does nothing
}

// Watchers of one folder (two paths to one project, or a package.json both link to) share
// the system's watches; each hears every change, and each stops without the other.
TEST_F(ProjectDirectoryWatcherTest, WatchersOfOneFolderShareOneInstanceAndStopAlone) {
    int otherChanges = 0;
    auto other = std::make_unique<ProjectDirectoryWatcher>(projectPath(), [&] { ++otherChanges; });
    EXPECT_EQ(inotifyInstances().size(), 1u);
    writeFile(projectPath("package.json"), R"({"scripts": {"a": "1"}})");
    waitUntil([&] { return changes_ > 0 && otherChanges > 0; });
    EXPECT_GT(changes_, 0);
    EXPECT_GT(otherChanges, 0);

    watcher_.reset();
    settle();
    // Written in place (the file's own watch) and a file created (the folder's).
    for (const char* name : {"package.json", "created"}) {
        const int before = otherChanges;
        writeFile(projectPath(name), R"({"scripts": {"b": "2"}})");
        waitUntil([&] { return otherChanges > before; });
        EXPECT_GT(otherChanges, before) << name;
    }
}

// A handler that closes another project's watcher while one change is being handed out:
// the closed watcher hears nothing more of it.
TEST_F(ProjectDirectoryWatcherTest, AWatcherClosedByAnotherOnesHandlerHearsNothingMore) {
    int otherChanges = 0;
    std::unique_ptr<ProjectDirectoryWatcher> other;
    // The first to watch hears a change first.
    watcher_ = std::make_unique<ProjectDirectoryWatcher>(projectPath(), [&] {
        ++changes_;
        other.reset();
    });
    other = std::make_unique<ProjectDirectoryWatcher>(projectPath(), [&] { ++otherChanges; });
    writeFile(projectPath("a"), "");
    waitUntil([&] { return !other; });
    writeFile(projectPath("b"), "");
    waitUntil([&] { return changes_ > 1; });
    EXPECT_EQ(otherChanges, 0);
}

TEST_F(ProjectDirectoryWatcherTest, HandlerMayDestroyTheWatcher) {
    watcher_ = std::make_unique<ProjectDirectoryWatcher>(projectPath(), [this] {
        ++changes_;
        watcher_.reset();
    });
    writeFile(projectPath("a"), "");
    writeFile(projectPath("b"), "");
    waitUntil([this] { return !watcher_; });
    EXPECT_EQ(watcher_, nullptr);
    EXPECT_EQ(changes_, 1);
}

TEST(ProjectDirectoryWatcher, MissingFolderGivesASilentWatcher) {
    QTemporaryDir root;
    int changes = 0;
    ProjectDirectoryWatcher watcher(root.path() + "/missing", [&] { ++changes; });
    EXPECT_FALSE(watcher.isWatching());
    ASSERT_TRUE(QDir(root.path()).mkdir("missing"));
    writeFile(root.path() + "/missing/package.json", "{}");
    EXPECT_FALSE(waitUntil([&] { return changes > 0; }, 300));
}

// Where the system has no inotify instance or watch to spare, the folder and its package.json
// are followed by looking at them, and the log says why, once.
TEST(ProjectDirectoryWatcher, WithoutInotifyThePackageFileIsFollowedByLooking) {
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext& context, const QString& text) {
            if (QByteArrayView(context.category) == "ploverkit.projects")
                warnings.append(text);
        });
    const std::vector<std::pair<int, QString>> cases = {
        {EMFILE, QStringLiteral("inotify instances are used up (fs.inotify.max_user_instances)")},
        {ENOSPC, QStringLiteral("inotify watches are used up (fs.inotify.max_user_watches)")},
    };
    for (const auto& [error, reason] : cases) {
        QTemporaryDir root;
        const QString folder = root.path();
        writeFile(folder + "/package.json", R"({"scripts": {}})");
        int changes = 0;
        warnings.clear();
        ProjectDirectoryWatcher watcher(
            folder, [&] { ++changes; }, InotifyHub::unavailable(error));
        EXPECT_TRUE(watcher.isWatching());
        EXPECT_TRUE(watcher.isPolling());

        // Written in place, then an entry added to the folder.
        writeFile(folder + "/package.json", R"({"scripts": {"a": "b"}})");
        EXPECT_TRUE(waitUntil([&] { return changes == 1; }));
        writeFile(folder + "/pnpm-lock.yaml", "");
        EXPECT_TRUE(waitUntil([&] { return changes == 2; }));
        ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
        EXPECT_TRUE(warnings[0].contains(reason)) << warnings[0].toStdString();
        EXPECT_TRUE(warnings[0].contains(folder)) << warnings[0].toStdString();
    }
    qInstallMessageHandler(previous);
}
