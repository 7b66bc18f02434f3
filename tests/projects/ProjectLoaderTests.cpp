/*
 * Checks ProjectLoader against package.json folders built on disk. It covers which package manager
 * is declared or detected, which scripts are listed, which repeated keys are noted, which
 * documents are rejected and with what message, and which files count as unreadable. Most tests
 * share the fixture's one temporary folder. write replaces package.json there, and load and
 * errorDescription run a fresh ProjectLoader on it, so a loop that rewrites the file sees only its
 * latest contents. The first test instead makes a new folder per case, so lock files from one case
 * never reach the next.
 */
#include "Ploverkit/projects/ProjectLoader.h"
#include "ProjectScriptNames.h"
#include "support/FilePermissionsEnforced.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace ploverkit;
using ploverkit::test::FilePermissionsEnforced;

namespace {

class ProjectLoaderTest : public ::testing::Test {
protected:
    QString folder() const { return directory_.path(); }

    // Truncate lets a shorter document fully replace a longer one from an earlier loop pass. A
    // failing ASSERT here returns only from this helper, not from the calling test.
    void write(const QString& name, const QByteArray& bytes) const {
        QFile file(directory_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    ProjectLoadResult load() const { return ProjectLoader().load(folder()); }

    // Returns "(loaded)" on success instead of calling error(), so comparing against an expected
    // message fails readably when loading unexpectedly works.
    std::string errorDescription() const {
        const ProjectLoadResult result = load();
        return result.hasValue() ? "(loaded)" : result.error().description().toStdString();
    }

    // Created empty with the fixture and removed with its contents afterwards, so each test starts
    // from an empty folder.
    QTemporaryDir directory_;
};

} // namespace

TEST_F(ProjectLoaderTest, DeclarationsAndLockFilesDecideTheManager) {
    using M = PackageManager;
    const QString several = QStringLiteral(
        "Several package-manager lockfiles were found. Choose the manager for this project.");
    // The expected warning quotes the declaration text verbatim, leading space and empty string
    // included.
    const auto unsupported = [](const char* declaration) {
        return QStringLiteral("The packageManager declaration “") + QString::fromUtf8(declaration) +
               QStringLiteral("” isn’t supported. Choose a manager.");
    };
    // Each case gives the raw JSON of packageManager, the empty lock files to create, and the
    // expected declared manager, detected manager and warning. For example, "@pnpm@8" still reads
    // as pnpm and "bun@1@2" as bun. The non-string 5 gives no declaration and no warning and falls
    // back to npm. "Yarn@1" with yarn.lock declares nothing, detects yarn from the lock file and
    // still carries the warning.
    const struct {
        const char* declaration; // the JSON text of "packageManager", or null for none
        QStringList lockfiles;
        std::optional<M> declared;
        std::optional<M> detected;
        std::optional<QString> warning;
    } cases[] = {
        {nullptr, {}, {}, M::npm, {}},
        {R"("yarn@1.22.0")", {}, M::yarn, M::yarn, {}},
        {R"("pnpm")", {}, M::pnpm, M::pnpm, {}},
        {R"("@pnpm@8")", {}, M::pnpm, M::pnpm, {}},
        {R"("bun@1@2")", {}, M::bun, M::bun, {}},
        {R"("Yarn@1")", {}, {}, {}, unsupported("Yarn@1")},
        {R"(" pnpm@8")", {}, {}, {}, unsupported(" pnpm@8")},
        {R"("")", {}, {}, {}, unsupported("")},
        {R"("@@")", {}, {}, {}, unsupported("@@")},
        {"5", {}, {}, M::npm, {}},
        {"null", {"yarn.lock"}, {}, M::yarn, {}},
        // A declared manager wins over other managers' lock files, without a warning.
        {R"("yarn@1")", {"package-lock.json", "bun.lockb"}, M::yarn, M::yarn, {}},
        {nullptr, {"npm-shrinkwrap.json"}, {}, M::npm, {}},
        {nullptr, {"pnpm-lock.yaml"}, {}, M::pnpm, {}},
        {nullptr, {"bun.lock", "bun.lockb"}, {}, M::bun, {}},
        {nullptr, {"bun.lockb", "yarn.lock"}, {}, {}, several},
        {R"("Yarn@1")", {"bun.lockb", "yarn.lock"}, {}, {}, unsupported("Yarn@1")},
        {R"("Yarn@1")", {"yarn.lock"}, {}, M::yarn, unsupported("Yarn@1")},
    };
    for (const auto& testCase : cases) {
        QTemporaryDir directory;
        // The declaration is spliced in after the name member, so a null declaration leaves the
        // file as just {"name": "app"}.
        const QByteArray declaration =
            testCase.declaration ? QByteArray(R"(, "packageManager": )") + testCase.declaration
                                 : QByteArray();
        QFile file(directory.filePath("package.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"name": "app")" + declaration + "}");
        file.close();
        for (const QString& lockfile : testCase.lockfiles) {
            QFile lock(directory.filePath(lockfile));
            // Opening for writing creates the lock file empty; only its presence matters to
            // detection.
            ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        }

        const ProjectLoadResult result = ProjectLoader().load(directory.path());
        const char* label = testCase.declaration ? testCase.declaration : "(none)";
        ASSERT_TRUE(result.hasValue()) << label;
        EXPECT_EQ(result.value().declaredManager, testCase.declared) << label;
        EXPECT_EQ(result.value().detectedManager, testCase.detected) << label;
        EXPECT_EQ(result.value().managerWarning, testCase.warning) << label;
    }
}

// All six lock file names are written, and each manager is expected once, in bun, pnpm, yarn, npm
// order rather than file order. The two npm names and the two bun names each collapse to one
// entry.
TEST_F(ProjectLoaderTest, LockfileManagersInTableOrderEachOnce) {
    EXPECT_TRUE(ProjectLoader::lockfileManagers(folder()).isEmpty());
    for (const char* name : {"package-lock.json", "npm-shrinkwrap.json", "yarn.lock",
                             "pnpm-lock.yaml", "bun.lockb", "bun.lock"})
        write(QString::fromUtf8(name), {});
    EXPECT_EQ(ProjectLoader::lockfileManagers(folder()),
              (QList<PackageManager>{PackageManager::bun, PackageManager::pnpm,
                                     PackageManager::yarn, PackageManager::npm}));
}

// Only string values become scripts, the empty string included. Numbers, booleans, null, objects
// and arrays are skipped. The repeated dev appears twice in file order, escapes are decoded, and
// the second scripts object contributes nothing.
TEST_F(ProjectLoaderTest, TextScriptsInFileOrderFromTheFirstScriptsKey) {
    write("package.json", R"({
        "scripts": {"dev": "vite", "n": 1, "t": true, "z": null, "o": {}, "a": [],
                    "empty": "", "build": "tsc", "dev": "vite --host", "caf\u00e9": "\u2713"},
        "scripts": {"other": "ignored"}
    })");
    // Loading with a trailing slash checks that folderURL keeps the path exactly as given.
    const QString trailingSlash = folder() + QStringLiteral("/");
    const ProjectLoadResult result = ProjectLoader().load(trailingSlash);
    ASSERT_TRUE(result.hasValue()) << result.error().description().toStdString();
    const PackageProject& project = result.value();
    EXPECT_EQ(project.folderURL, trailingSlash);
    EXPECT_EQ(project.scripts,
              (QList<ProjectScript>{{"dev", "vite"},
                                    {"empty", ""},
                                    {"build", "tsc"},
                                    {"dev", "vite --host"},
                                    {QStringLiteral("café"), QStringLiteral("✓")}}));
}

// Node's JSON.parse, and so npm, pnpm and Yarn, keep the last member of a repeated key while
// the list shows the first; the loader notes every repetition, in every top-level "scripts",
// so that such a script is never run, and lists the scripts as before.
TEST_F(ProjectLoaderTest, KeysThatPackageJSONRepeatsAreNoted) {
    // In the third case b is first a number and later written as an escape, so only the string b
    // is listed. Even so, both b and a count as repeated, in the order their repetitions occur. In
    // the fourth and fifth cases a second top-level scripts key sets repeatsScriptsKey even when
    // its value is 5. Names repeated across the two objects are noted, while scripts still come
    // only from the first object.
    const struct {
        const char* document;
        bool repeatsScriptsKey;
        QStringList repeatedScriptNames;
        QList<ProjectScript> scripts;
    } cases[] = {
        {R"({"scripts": {"t": "echo FIRST", "u": "u"}})",
         false,
         {},
         {{"t", "echo FIRST"}, {"u", "u"}}},
        {R"({"scripts": {"t": "echo FIRST", "u": "u", "t": "echo LAST", "t": "x"}})",
         false,
         {"t"},
         {{"t", "echo FIRST"}, {"u", "u"}, {"t", "echo LAST"}, {"t", "x"}}},
        // A repetition counts whatever its value, and however its key is written.
        {R"({"scripts": {"b": 1, "a": "a", "\u0062": "b", "a": null}})",
         false,
         {"b", "a"},
         {{"a", "a"}, {"b", "b"}}},
        {R"({"scripts": {"t": "echo FIRST"}, "scripts": {"t": "echo LAST", "u": "u"}})",
         true,
         {"t"},
         {{"t", "echo FIRST"}}},
        {R"({"scripts": {"t": "t"}, "name": "x", "scripts": 5})", true, {}, {{"t", "t"}}},
        // Only the top level's "scripts" holds scripts.
        {R"({"scripts": {"t": "t"}, "config": {"scripts": {"t": "t"}, "t": 1, "t": 2}})",
         false,
         {},
         {{"t", "t"}}},
    };
    for (const auto& c : cases) {
        write("package.json", c.document);
        const ProjectLoadResult result = load();
        ASSERT_TRUE(result.hasValue()) << c.document;
        EXPECT_EQ(result->repeatsScriptsKey, c.repeatsScriptsKey) << c.document;
        EXPECT_EQ(result->repeatedScriptNames, c.repeatedScriptNames) << c.document;
        EXPECT_EQ(result->scripts, c.scripts) << c.document;
    }
}

// Without a scripts object the loader still succeeds, with an empty list rather than an error.
TEST_F(ProjectLoaderTest, ScriptsThatAreNotAnObjectGiveNoScripts) {
    for (const QByteArray& document :
         {QByteArray("{}"), QByteArray(R"({"scripts": ["a"]})"),
          QByteArray(R"({"scripts": "dev"})"), QByteArray(R"({"scripts": null})")}) {
        write("package.json", document);
        const ProjectLoadResult result = load();
        ASSERT_TRUE(result.hasValue()) << document.constData();
        EXPECT_TRUE(result.value().scripts.isEmpty()) << document.constData();
    }
}

// Syntax errors report the byte offset where parsing stopped. In {"scripts": {"a": "x",}} the
// brace after the comma sits at byte 22, and in "{} {}" the second value starts at byte 3. The
// three bytes before the first {} are not skipped, so that case fails at byte 0. Well-formed top
// levels that aren't objects get a separate message.
TEST_F(ProjectLoaderTest, InvalidDocumentsAndTopLevels) {
    const struct {
        QByteArray document;
        const char* message;
    } cases[] = {
        {"\xEF\xBB\xBF{}", "Unexpected token near byte 0"},
        {"", "Unexpected end of file near byte 0"},
        {R"({"scripts": {"a": "x",}})", "Expected an object key near byte 22"},
        {"{} {}", "Unexpected content near byte 3"},
        {"[]", "the top level must be an object"},
        {R"("scripts")", "the top level must be an object"},
        {"null", "the top level must be an object"},
        {" 42 ", "the top level must be an object"},
    };
    for (const auto& testCase : cases) {
        write("package.json", testCase.document);
        EXPECT_EQ(errorDescription(),
                  std::string("This package.json file isn’t valid: ") + testCase.message)
            << testCase.document.constData();
    }
}

TEST_F(ProjectLoaderTest, MissingPackageJSON) {
    const std::string missing = "This folder doesn’t contain a package.json file.";
    EXPECT_EQ(errorDescription(), missing);
    // A dangling symlink must give the same missing-file message, not an unreadable one.
    ASSERT_EQ(::symlink("nowhere.json", QFile::encodeName(directory_.filePath("package.json"))), 0);
    EXPECT_EQ(errorDescription(), missing);
    // A path that isn't a folder at all also yields the noPackageJSON kind.
    EXPECT_EQ(ProjectLoader().load(folder() + "/not-a-folder").error().kind(),
              ProjectLoadError::Kind::noPackageJSON);
}

// Anything but a regular file, reached directly or through a symlink, is reported unreadable, not
// missing. The FIFO and /dev/zero cases also require load to return rather than wait on an open
// with no writer or read without end.
TEST_F(ProjectLoaderTest, OnlyRegularFilesAreReadAndNothingBlocks) {
    const std::string unreadable = "Ploverkit couldn’t read this package.json file.";
    const QByteArray packagePath = QFile::encodeName(directory_.filePath("package.json"));

    ASSERT_TRUE(QDir(folder()).mkdir("package.json"));
    EXPECT_EQ(errorDescription(), unreadable) << "a folder";
    // Each special file is removed before the next case, since mkfifo and symlink fail when the
    // path already exists.
    ASSERT_TRUE(QDir(folder()).rmdir("package.json"));

    ASSERT_EQ(::mkfifo(packagePath.constData(), 0600), 0);
    EXPECT_EQ(errorDescription(), unreadable) << "a FIFO";
    ASSERT_EQ(::unlink(packagePath.constData()), 0);

    const QByteArray fifoPath = QFile::encodeName(directory_.filePath("pipe"));
    ASSERT_EQ(::mkfifo(fifoPath.constData(), 0600), 0);
    ASSERT_EQ(::symlink("pipe", packagePath.constData()), 0);
    EXPECT_EQ(errorDescription(), unreadable) << "a link to a FIFO";
    ASSERT_EQ(::unlink(packagePath.constData()), 0);

    ASSERT_EQ(::symlink("/dev/zero", packagePath.constData()), 0);
    EXPECT_EQ(errorDescription(), unreadable) << "a link to /dev/zero";
    ASSERT_EQ(::unlink(packagePath.constData()), 0);

    // A link to a regular file is read.
    write("real.json", R"({"scripts": {"dev": "vite"}})");
    // A link to a regular file is the only link that loads normally.
    ASSERT_EQ(::symlink("real.json", packagePath.constData()), 0);
    const ProjectLoadResult linked = load();
    ASSERT_TRUE(linked.hasValue());
    EXPECT_EQ(namesOf(linked.value().scripts), QStringList{"dev"});
}

// The document is padded to exactly kMaxPackageJSONSize bytes: fill is the cap minus the prefix
// minus 2 for the closing quote and brace. At that size it still loads. One inserted space puts it
// one byte over, and it is then reported unreadable although it is still valid JSON.
TEST_F(ProjectLoaderTest, FilesOverTheSizeCapAreUnreadable) {
    QByteArray document = R"({"scripts": {}, "padding": ")";
    const qint64 fill = ProjectLoader::kMaxPackageJSONSize - document.size() - 2;
    document.append(QByteArray(fill, 'x'));
    document.append("\"}");
    ASSERT_EQ(document.size(), ProjectLoader::kMaxPackageJSONSize);
    write("package.json", document);
    EXPECT_TRUE(load().hasValue());

    document.insert(1, ' ');
    write("package.json", document);
    EXPECT_EQ(load().error().kind(), ProjectLoadError::Kind::unreadablePackageJSON);
}

TEST_F(ProjectLoaderTest, FileWithoutReadPermissionIsUnreadable) {
    write("package.json", "{}");
    ASSERT_EQ(::chmod(QFile::encodeName(directory_.filePath("package.json")).constData(), 0), 0);
    const FilePermissionsEnforced enforced;
    // Checking that a plain open fails first makes sure the expectation below really exercises the
    // unreadable path while FilePermissionsEnforced is held.
    ASSERT_FALSE(QFile(directory_.filePath("package.json")).open(QIODevice::ReadOnly));
    EXPECT_EQ(load().error().kind(), ProjectLoadError::Kind::unreadablePackageJSON);
}
