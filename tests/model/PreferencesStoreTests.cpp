/*
 * Tests the preferences stores: typed reads and per-folder entry writes on a
 * MemoryPreferencesStore, how the default file path follows XDG_CONFIG_HOME or HOME, and how a
 * FilePreferencesStore writes on disk. The file tests cover the stored JSON, the folder and file
 * modes, whole-file replacement, a write the folder refuses, and unusable or oddly shaped content.
 * A read never fails outright: a value of the wrong shape reads as absent, and an unusable file is
 * set aside as a corrupt copy. A write changes only its own key or entry and keeps everything else
 * as found.
 */
#include "Ploverkit/model/FilePreferencesStore.h"
#include "Ploverkit/model/PreferencesStore.h"
#include "support/FilePermissionsEnforced.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ploverkit;
using ploverkit::test::FilePermissionsEnforced;

namespace {

// A parse error fails the current test, but the object is still returned (empty when the JSON was
// unusable), so the caller's comparison also reports what differs.
QJsonObject parseObject(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json.constData();
    return document.object();
}

// An unreadable or missing file gives empty bytes, so a later comparison reports the difference
// instead of stopping the test.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A fatal assertion inside this void helper ends only the helper, not the calling test.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The mask keeps the permission bits, including setuid, setgid and sticky, and drops the file
// type: a folder whose st_mode is 040700 gives 0700.
mode_t modeOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    return info.st_mode & 07777;
}

// A different inode after a write shows that the path now names another file, not the old one
// rewritten in place.
ino_t inodeOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    return info.st_ino;
}

} // namespace

// Each typed read gives a value only when the stored value has exactly the expected shape;
// anything else reads as absent, never as a converted value.
TEST(PreferencesStore, TypedReadsAreAbsentForOtherShapes) {
    const MemoryPreferencesStore store(parseObject(R"({
        "text": "denied",
        "list": ["/a", "/b"],
        "emptyList": [],
        "mixedList": ["/a", 3],
        "flag": false,
        "number": 1,
        "texts": {"/a": "pnpm", "/b": "bun"},
        "textsWithNumber": {"/a": "pnpm", "/b": 1},
        "lists": {"/a": ["x"], "/b": []},
        "listsWithText": {"/a": ["x"], "/b": "y", "/c": [1]}
    })"));

    EXPECT_EQ(store.stringValue("text"), QString("denied"));
    EXPECT_EQ(store.stringValue("list"), std::nullopt);
    EXPECT_EQ(store.stringValue("number"), std::nullopt);
    EXPECT_EQ(store.stringValue("absent"), std::nullopt);

    EXPECT_EQ(store.stringListValue("list"), (QStringList{"/a", "/b"}));
    // An empty list is present and empty, not absent.
    EXPECT_EQ(store.stringListValue("emptyList"), QStringList());
    // One non-text item makes the whole list absent, not a shorter list.
    EXPECT_EQ(store.stringListValue("mixedList"), std::nullopt);
    EXPECT_EQ(store.stringListValue("text"), std::nullopt);

    EXPECT_EQ(store.boolValue("flag"), false);
    EXPECT_EQ(store.boolValue("number"), std::nullopt);
    EXPECT_EQ(store.boolValue("text"), std::nullopt);

    const auto texts = store.stringDictionary("texts");
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->value("/a"), "pnpm");
    EXPECT_EQ(texts->size(), 2);
    // One value that is no text in "textsWithNumber" makes the whole dictionary absent.
    EXPECT_EQ(store.stringDictionary("textsWithNumber"), std::nullopt);
    // A dictionary of lists is no dictionary of texts, even though every key is well formed.
    EXPECT_EQ(store.stringDictionary("lists"), std::nullopt);
    EXPECT_EQ(store.stringDictionary("list"), std::nullopt);

    const auto lists = store.stringListDictionary("lists");
    ASSERT_TRUE(lists);
    EXPECT_EQ(lists->value("/a"), QStringList{"x"});
    EXPECT_EQ(store.stringListDictionary("listsWithText"), std::nullopt);
    EXPECT_EQ(store.stringListDictionary("texts"), std::nullopt);

    // One folder's entry reads on its own, whatever the other entries hold.
    EXPECT_EQ(store.stringListEntry("listsWithText", "/a"), QStringList{"x"});
    // "/b" holds text and "/c" a list with a number, so each reads as absent, while "/a" beside
    // them reads fine.
    EXPECT_EQ(store.stringListEntry("listsWithText", "/b"), std::nullopt);
    EXPECT_EQ(store.stringListEntry("listsWithText", "/c"), std::nullopt);
    EXPECT_EQ(store.stringListEntry("listsWithText", "/missing"), std::nullopt);
    // A key whose value is a list rather than a dictionary has no entries at all.
    EXPECT_EQ(store.stringListEntry("list", "/a"), std::nullopt);
}

// An entry write touches only its own entry: malformed neighbours such as "/b": 5 are kept as they
// are, neither checked nor dropped.
TEST(PreferencesStore, EntryWriteKeepsEveryOtherFolderEntry) {
    MemoryPreferencesStore store(parseObject(R"({
        "hiddenScriptsByProject": {"/a": ["old"], "/b": 5, "/c": ["lint", "test"]},
        "managerOverrides": {"/a": "pnpm", "/b": ["odd"]},
        "recentProjectPaths": ["/a"]
    })"));

    // "/a" is replaced outright; "/d" is added beside the existing entries.
    store.setDictionaryEntry(preferenceKeys::hiddenScriptsByProject, "/a", QStringList{"build"});
    store.setDictionaryEntry(preferenceKeys::hiddenScriptsByProject, "/d", QStringList{"x"});
    store.setDictionaryEntry(preferenceKeys::managerOverrides, "/c", QString("yarn"));
    EXPECT_EQ(store.values(), parseObject(R"({
        "hiddenScriptsByProject": {"/a": ["build"], "/b": 5, "/c": ["lint", "test"], "/d": ["x"]},
        "managerOverrides": {"/a": "pnpm", "/b": ["odd"], "/c": "yarn"},
        "recentProjectPaths": ["/a"]
    })"));
    // The overrides hold a value that is no text, so none of them can be trusted.
    EXPECT_EQ(store.stringDictionary(preferenceKeys::managerOverrides), std::nullopt);

    // An empty value removes the entry; the dictionary itself stays.
    store.setDictionaryEntry(preferenceKeys::hiddenScriptsByProject, "/a", QStringList());
    // Removing with an empty value works whatever the entry held, even the array under "/b".
    store.setDictionaryEntry(preferenceKeys::managerOverrides, "/a", QString());
    store.setDictionaryEntry(preferenceKeys::managerOverrides, "/b", QString());
    store.setDictionaryEntry(preferenceKeys::managerOverrides, "/c", QString());
    // managerOverrides stays as an empty object after its last entry goes, rather than being
    // removed.
    EXPECT_EQ(store.values(), parseObject(R"({
        "hiddenScriptsByProject": {"/b": 5, "/c": ["lint", "test"], "/d": ["x"]},
        "managerOverrides": {},
        "recentProjectPaths": ["/a"]
    })"));

    // A stored value that is no dictionary is replaced by a fresh one.
    store.setDictionaryEntry(preferenceKeys::recentProjectPaths, "/e", QString("npm"));
    // recentProjectPaths held a list; writing an entry replaces it with a dictionary holding only
    // "/e".
    EXPECT_EQ(store.values().value("recentProjectPaths").toObject(),
              parseObject(R"({"/e": "npm"})"));

    // remove drops the whole key, dictionary and all.
    store.remove(preferenceKeys::hiddenScriptsByProject);
    EXPECT_TRUE(store.value(preferenceKeys::hiddenScriptsByProject).isUndefined());
}

// Only an absolute XDG_CONFIG_HOME is used; unset, empty or relative falls back to HOME plus
// ".config". For example, HOME "/home/pat" with XDG_CONFIG_HOME "relative/config" gives
// "/home/pat/.config/Ploverkit/preferences.json".
TEST(PreferencesFilePath, FollowsXdgConfigHomeElseHome) {
    struct Case {
        const char* xdg; // nullptr: unset
        const char* expected;
    };
    const Case cases[] = {
        {"/xdg/config", "/xdg/config/Ploverkit/preferences.json"},
        {nullptr, "/home/pat/.config/Ploverkit/preferences.json"},
        {"", "/home/pat/.config/Ploverkit/preferences.json"},
        {"relative/config", "/home/pat/.config/Ploverkit/preferences.json"},
    };
    for (const Case& c : cases) {
        QProcessEnvironment environment;
        environment.insert("HOME", "/home/pat");
        if (c.xdg)
            environment.insert("XDG_CONFIG_HOME", c.xdg);
        EXPECT_EQ(defaultPreferencesFilePath(environment), QString(c.expected))
            << (c.xdg ? c.xdg : "(unset)");
    }
}

// The folder lies two levels below the temporary root and is never created here, so each store
// must create it before its first write.
class FilePreferencesStoreTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    QString folder() const { return root.path() + "/config/Ploverkit"; }
    QString file() const { return folder() + "/preferences.json"; }
};

TEST_F(FilePreferencesStoreTest, WritesEveryChangeInTheExpectedShapesAndReadsThemBack) {
    {
        FilePreferencesStore store(file());
        EXPECT_TRUE(store.value("recentProjectPaths").isUndefined());
        // Without any write the folder and file stay absent.
        EXPECT_FALSE(QFile::exists(file())); // Reading alone writes nothing.

        store.setStringList(preferenceKeys::recentProjectPaths, {"/p/two", "/p/one"});
        EXPECT_EQ(parseObject(readFile(file())),
                  parseObject(R"({"recentProjectPaths": ["/p/two", "/p/one"]})"));
        // The folder is created 0700, and the file has no group or other bits.
        EXPECT_EQ(modeOf(folder()), 0700u);
        EXPECT_EQ(modeOf(file()) & 0077, 0u);

        store.setString(preferenceKeys::agentPermission, "denied");
        store.setDictionaryEntry(preferenceKeys::managerOverrides, "/p/one", QString("pnpm"));
        store.setDictionaryEntry(preferenceKeys::scriptOrderByProject, "/p/one",
                                 QStringList{"test", "build"});
        store.setDictionaryEntry(preferenceKeys::hiddenScriptsByProject, "/p/two",
                                 QStringList{"lint"});
        // The key constant is stored under the name "PloverkitUpdateFeedURL", as the expected
        // object shows.
        store.setString(preferenceKeys::updateFeedURL, "https://example.com/feed");
        store.setBool("someFlag", true);
    }
    const QJsonObject expected = parseObject(R"({
        "recentProjectPaths": ["/p/two", "/p/one"],
        "agentPermission": "denied",
        "managerOverrides": {"/p/one": "pnpm"},
        "scriptOrderByProject": {"/p/one": ["test", "build"]},
        "hiddenScriptsByProject": {"/p/two": ["lint"]},
        "PloverkitUpdateFeedURL": "https://example.com/feed",
        "someFlag": true
    })");
    // Read after the store is destroyed: each change was already written as it was made.
    EXPECT_EQ(parseObject(readFile(file())), expected);

    // A second store over the same path reads back both a plain value and one dictionary entry.
    FilePreferencesStore reopened(file());
    EXPECT_EQ(reopened.stringValue(preferenceKeys::agentPermission), QString("denied"));
    EXPECT_EQ(reopened.stringListEntry(preferenceKeys::hiddenScriptsByProject, "/p/two"),
              QStringList{"lint"});
    // Removing a key rewrites the file without it and keeps every other key.
    reopened.remove(preferenceKeys::agentPermission);
    QJsonObject withoutPermission = expected;
    withoutPermission.remove("agentPermission");
    EXPECT_EQ(parseObject(readFile(file())), withoutPermission);
}

TEST_F(FilePreferencesStoreTest, ReplacesTheFileAsAWholeAndLeavesNoTemporaryFiles) {
    FilePreferencesStore store(file());
    store.setString("a", "1");
    // Noted after the first write so that the second can be compared with it.
    const ino_t first = inodeOf(file());
    store.setString("b", "2");
    // A new file renamed into place, not the old one rewritten where a crash could cut it.
    EXPECT_NE(inodeOf(file()), first);
    // Only the preferences file and its lock file remain; the lock file stays once it has been
    // made.
    EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"preferences.json", "preferences.json.lock"}));
}

TEST_F(FilePreferencesStoreTest, FailedWriteLeavesTheOldFileWhole) {
    FilePreferencesStore store(file());
    store.setString("a", "1");
    // When the folder cannot take a new file, the old file stays whole.
    const QByteArray before = readFile(file());
    // 0500 lets the folder be read and entered but not take new entries, so no new file can be
    // renamed into place.
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0500), 0);
    {
        const FilePermissionsEnforced enforced;
        // Makes sure the folder really refuses a new file while enforced lives, so the test can't
        // pass without the write failing.
        ASSERT_FALSE(QFile(folder() + "/probe").open(QIODevice::WriteOnly)) << "still writable";
        store.setString("c", "3");
    }
    ::chmod(QFile::encodeName(folder()).constData(), 0700);
    EXPECT_EQ(readFile(file()), before);
    // The failed write is kept in memory: the store still reads "3" though the file lacks it.
    EXPECT_EQ(store.stringValue("c"), QString("3")); // Still in effect for this session.
}

// A cut-off object, a top-level array, invalid UTF-8 and an empty file are each unusable. Each
// reads as having no values and is kept aside byte for byte before the next write replaces it.
TEST_F(FilePreferencesStoreTest, UnusableFileIsKeptAsideAndRewrittenCleanly) {
    const QByteArray unusable[] = {
        "{\"recentProjectPaths\": [\"/a\"",       // cut off
        "[\"/a\", \"/b\"]",                       // no object
        "{\"agentPermission\": \"den\xff\xfe\"}", // not UTF-8
        "",                                       // empty
    };
    QStringList keptBefore;
    for (const QByteArray& bytes : unusable) {
        // Made on each round, since the store is given only a path; on later rounds the folder
        // already exists.
        ASSERT_TRUE(QDir().mkpath(folder()));
        writeFile(file(), bytes);

        FilePreferencesStore store(file());
        EXPECT_TRUE(store.value("recentProjectPaths").isUndefined()) << bytes.constData();
        EXPECT_TRUE(store.value("agentPermission").isUndefined()) << bytes.constData();
        // Each unusable file gets a copy of its own beside the earlier ones.
        const QStringList kept =
            QDir(folder()).entryList({"preferences.json.corrupt-*"}, QDir::Files, QDir::Name);
        // Each opening of an unusable file adds exactly one copy and keeps every earlier one.
        ASSERT_EQ(kept.size(), keptBefore.size() + 1) << kept.join(", ").toStdString();
        for (const QString& earlier : keptBefore)
            EXPECT_TRUE(kept.contains(earlier)) << earlier.toStdString();
        // The new copy's name is the one not seen before; a loop is used since names can't be
        // predicted here.
        QString added;
        for (const QString& name : kept)
            if (!keptBefore.contains(name))
                added = name;
        // The copy holds the unusable bytes exactly, the empty file included.
        EXPECT_EQ(readFile(folder() + "/" + added), bytes);
        keptBefore = kept;

        store.setString(preferenceKeys::agentPermission, "denied");
        // The rewritten file holds only the new key: nothing from the unusable content comes back.
        EXPECT_EQ(parseObject(readFile(file())), parseObject(R"({"agentPermission": "denied"})"))
            << bytes.constData();
    }
}

// Well-formed JSON whose values have odd shapes is no corruption: nothing is set aside, the odd
// values read as absent, and a later write keeps them.
TEST_F(FilePreferencesStoreTest, ValuesOfUnexpectedShapesReadAsAbsentAndSurviveWrites) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    writeFile(file(), R"({"recentProjectPaths": "/a", "agentPermission": ["denied"],
                          "hiddenScriptsByProject": {"/a": "x"}})");
    FilePreferencesStore store(file());
    EXPECT_EQ(store.stringListValue(preferenceKeys::recentProjectPaths), std::nullopt);
    EXPECT_EQ(store.stringValue(preferenceKeys::agentPermission), std::nullopt);
    EXPECT_EQ(store.stringListEntry(preferenceKeys::hiddenScriptsByProject, "/a"), std::nullopt);
    // No corrupt copy is made, unlike for an unparsable file.
    EXPECT_TRUE(QDir(folder()).entryList({"preferences.json.corrupt-*"}, QDir::Files).isEmpty());

    store.setDictionaryEntry(preferenceKeys::hiddenScriptsByProject, "/b", QStringList{"y"});
    // The odd values, and the odd "/a" entry beside the new "/b", are written back as they were
    // found.
    EXPECT_EQ(parseObject(readFile(file())),
              parseObject(R"({"recentProjectPaths": "/a", "agentPermission": ["denied"],
                              "hiddenScriptsByProject": {"/a": "x", "/b": ["y"]}})"));
}
