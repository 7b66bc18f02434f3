#include "Ploverkit/projects/ProjectDirectoryWatcher.h"
#include "support/EventLoopWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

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

    // Waits until the watcher has read every event queued so far, and so has reported it or
    // passed it over: inotify queues an event as the change is made. Used before asserting
    // that nothing fired.
    void settle() const {
        const auto pending = [this] {
            int bytes = 0;
            return ::ioctl(watcher_->descriptor(), FIONREAD, &bytes) == 0 ? bytes : -1;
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

TEST_F(ProjectDirectoryWatcherTest, CancelClosesTheDescriptorAndSilencesTheWatcher) {
    const int fd = watcher_->descriptor();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(descriptorTarget(fd), "anon_inode:inotify");
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);

    watcher_->cancel();
    EXPECT_FALSE(watcher_->isWatching());
    EXPECT_EQ(watcher_->descriptor(), -1);
    EXPECT_NE(descriptorTarget(fd), "anon_inode:inotify");

    // With its descriptor closed nothing is queued for it; given time to fire, it does not.
    writeFile(projectPath("new-file"), "");
    EXPECT_FALSE(waitUntil([this] { return changes_ > 0; }, 300));
    watcher_->cancel(); // a second cancel does nothing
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
    EXPECT_EQ(watcher.descriptor(), -1);
    ASSERT_TRUE(QDir(root.path()).mkdir("missing"));
    writeFile(root.path() + "/missing/package.json", "{}");
    EXPECT_FALSE(waitUntil([&] { return changes > 0; }, 300));
}
