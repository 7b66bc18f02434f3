/*
 * Tests the AGENTS.md section: the exact text built for a command-line path, how a file's state is
 * classified, and how writeAgentsSection creates the file, appends to it, replaces an older
 * section in place, or leaves the file alone. Some files are refused with a message and never
 * written: text that is not valid UTF-8, links, folders, FIFOs and oversized files. Each fixture
 * test gets a fresh temporary project folder; status() and update() call the library with one
 * fixed command-line path, so expected file contents can be built from section(). update() yields
 * nullopt on success and a message on refusal.
 */
#include "Ploverkit/model/AgentsFile.h"
#include "Ploverkit/model/AgentsSection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

using namespace ploverkit;

// Shows byte strings readably when a comparison fails.
static void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '"' << bytes.toPercentEncoding(" !#$&'()*+,/:;=?@[]<>`{}|^~-").toStdString() << '"';
}

namespace {

// Fixed path whose text must appear verbatim in the section.
const QString kCommandLine = QStringLiteral("/opt/ploverkit/bin/ploverkit");

QByteArray section() {
    return agentsSectionText(kCommandLine);
}

// Turns a status into its name so failed comparisons print words; "?" covers values outside the
// listed enumerators.
const char* statusName(AgentsSectionStatus status) {
    switch (status) {
    case AgentsSectionStatus::noFile:
        return "noFile";
    case AgentsSectionStatus::missing:
        return "missing";
    case AgentsSectionStatus::current:
        return "current";
    case AgentsSectionStatus::outdated:
        return "outdated";
    }
    return "?";
}

class AgentsFileTest : public ::testing::Test {
protected:
    // Deleted with everything inside it when the fixture is destroyed.
    QTemporaryDir root;
    QString project() const { return root.path() + "/project"; }
    QString agentsPath() const { return project() + "/AGENTS.md"; }

    // Only the folder is created; AGENTS.md is absent until a test writes it.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(project())); }

    // Truncates any earlier content and fails the test if not every byte is written.
    static void write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    static QByteArray read(const QString& path) {
        QFile file(path);
        // A missing or unreadable file reads as a placeholder, so it never equals an expected
        // content.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    static mode_t modeOf(const QString& path) {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        // Keeps the permission bits together with the setuid, setgid and sticky bits, dropping the
        // file type.
        return info.st_mode & 07777;
    }
    std::string status() const { return statusName(agentsSectionStatus(project())); }
    std::optional<QString> update() const { return writeAgentsSection(project(), kCommandLine); }
};

} // namespace

// The section opens with a version=2 begin marker and a heading, closes with the end marker, and
// has no trailing line feed.
TEST(AgentsSection, TextHasItsMarkersAndNamesTheCommandLineFourTimes) {
    const QByteArray text = section();
    EXPECT_TRUE(text.startsWith("<!-- ploverkit:begin version=2 -->\n## Ploverkit\n\n"));
    EXPECT_TRUE(text.endsWith("instead.\n<!-- ploverkit:end -->"));
    // Thirteen line feeds in the section, and four bullets that each begin with the command-line
    // path followed by a space.
    EXPECT_EQ(text.count('\n'), 13);
    EXPECT_EQ(text.count("- `/opt/ploverkit/bin/ploverkit "), 4);
    EXPECT_TRUE(text.contains("a native desktop app that reads"));
    EXPECT_TRUE(text.contains(
        "- `/opt/ploverkit/bin/ploverkit run dev --until \"localhost\"` starts `dev` and waits"));
    EXPECT_EQ(agentsSectionStatusOfText(text), AgentsSectionStatus::current);

    // The marker pattern's first capture is the version number, "2" for the current begin marker.
    const auto match = agentsSectionPattern().match(agentsSectionBeginMarker());
    ASSERT_TRUE(match.hasMatch());
    EXPECT_EQ(match.captured(1), "2");
}

// Pins the whole section byte for byte; only the command-line path is substituted.
TEST(AgentsSection, TextIsExactlyTheSectionForTheGivenCommandLine) {
    // Line by line, as agents read it; only the command-line path varies.
    const QByteArray expected =
        "<!-- ploverkit:begin version=2 -->\n"
        "## Ploverkit\n"
        "\n"
        "The user prefers to run package scripts with Ploverkit, a native desktop app that reads "
        "`package.json`, starts and stops npm, pnpm, Yarn, and Bun scripts, and keeps their status "
        "and output visible. Put repeatable project commands in `package.json` scripts when "
        "practical.\n"
        "\n"
        "Start dev servers, watchers, builds and tests in Ploverkit rather than in your own shell, "
        "so the user can see and stop them. Use Ploverkit's MCP tools if you have them. Otherwise, "
        "run its command line from the project folder:\n"
        "\n"
        "- `/Applications/Ploverkit.app/Contents/MacOS/Ploverkit status` lists the scripts and "
        "whether each is running, finished, failed, or waiting for input.\n"
        "- `/Applications/Ploverkit.app/Contents/MacOS/Ploverkit run dev --until \"localhost\"` "
        "starts `dev` and waits up to 10 seconds, or until its output matches. `--wait 300` waits "
        "longer, as for a build or tests.\n"
        "- `/Applications/Ploverkit.app/Contents/MacOS/Ploverkit output dev` shows its latest "
        "output; `stop`, `restart` and `wait` work the same way.\n"
        "- `/Applications/Ploverkit.app/Contents/MacOS/Ploverkit input dev y` types an answer into "
        "a script waiting for input.\n"
        "\n"
        "If the user has turned off agent control in Ploverkit, tell them which script to run "
        "instead.\n"
        "<!-- ploverkit:end -->";
    const QByteArray text =
        agentsSectionText(QStringLiteral("/Applications/Ploverkit.app/Contents/MacOS/Ploverkit"));
    EXPECT_EQ(text, expected);
    // 1283 bytes with this particular path.
    EXPECT_EQ(text.size(), 1283);
}

// A new file holds the section plus one trailing line feed.
TEST_F(AgentsFileTest, NoFileIsCreatedHoldingExactlyTheSection) {
    EXPECT_EQ(status(), "noFile");
    EXPECT_EQ(update(), std::nullopt);
    EXPECT_EQ(read(agentsPath()), section() + "\n");
    EXPECT_EQ(status(), "current");
}

// Appending leaves exactly one empty line between the old text and the section: "hello" gets
// "\n\n", "hello\n" gets "\n", and two or more trailing line feeds get nothing.
TEST_F(AgentsFileTest, SectionIsAppendedAfterOneEmptyLine) {
    struct Case {
        QByteArray before;
        QByteArray separator;
    };
    const Case cases[] = {
        {"hello", "\n\n"},
        {"hello\n", "\n"},
        {"hello\n\n", ""},
        {"hello\n\n\n", ""},
        // A carriage return and line feed make one character that is no line feed.
        {"hello\r\n", "\n\n"},
        {"hello\r\n\r\n", "\n\n"},
        {"hello\r\n\n", "\n"},
        {"", ""},
        // A marker in capitals is no marker.
        {"<!-- PLOVERKIT:BEGIN version=1 -->\nold\n<!-- ploverkit:end -->\n", "\n"},
        {"<!-- Ploverkit:begin -->\n", "\n"},
    };
    for (const Case& c : cases) {
        write(agentsPath(), c.before);
        EXPECT_EQ(status(), "missing") << c.before.toStdString();
        EXPECT_EQ(update(), std::nullopt);
        EXPECT_EQ(read(agentsPath()), c.before + c.separator + section() + "\n")
            << c.before.toStdString();
        EXPECT_EQ(status(), "current");
    }
}

// An older or versionless section is replaced, and the bytes before and after it are kept,
// including a later stray end marker and a missing final line feed.
TEST_F(AgentsFileTest, OutdatedSectionIsReplacedInPlace) {
    const QByteArray above = "# Notes — für alle 🚀\r\nKeep this.\n\n";
    const QByteArray below = "\nAfter the section.\n<!-- ploverkit:end -->\nno final line feed";
    // The variants cover tight and loose spacing, tabs and line feeds inside the marker, a missing
    // version, a zero-padded version and an empty body.
    const QByteArray oldSections[] = {
        "<!-- ploverkit:begin version=1 -->\nold text\n<!-- ploverkit:end -->",
        "<!-- ploverkit:begin -->\nno version\n<!-- ploverkit:end -->",
        "<!--ploverkit:begin version=1-->old<!-- ploverkit:end -->",
        "<!--   ploverkit:begin \t version=0001 \n -->\nold\n<!-- ploverkit:end -->",
        "<!--ploverkit:begin-->\n<!-- ploverkit:end -->",
    };
    for (const QByteArray& old : oldSections) {
        write(agentsPath(), above + old + below);
        EXPECT_EQ(status(), "outdated") << old.toStdString();
        EXPECT_EQ(update(), std::nullopt);
        EXPECT_EQ(read(agentsPath()), above + section() + below) << old.toStdString();
        EXPECT_EQ(status(), "current");
    }

    // A byte-order mark at the start does not shift the replaced range.
    const QByteArray bom = "\xEF\xBB\xBF";
    write(agentsPath(), bom + oldSections[0] + below);
    EXPECT_EQ(update(), std::nullopt);
    EXPECT_EQ(read(agentsPath()), bom + section() + below);

    // Only the first section counts.
    const QByteArray newer = "<!-- ploverkit:begin version=3 -->\nnew\n<!-- ploverkit:end -->";
    // The first section, version 1, is replaced; the later version 3 section is kept as it was.
    write(agentsPath(), oldSections[0] + "\n" + newer + "\n");
    EXPECT_EQ(update(), std::nullopt);
    EXPECT_EQ(read(agentsPath()), section() + "\n" + newer + "\n");
}

// These files all classify as current and are not modified; the inode comparison shows the file
// was not replaced by a new one either.
TEST_F(AgentsFileTest, CurrentNewerOrUnterminatedSectionIsLeftAlone) {
    // The cases are a newer version, a version too long for any integer type, a begin marker with
    // no end after it, an end marker only before the begin, an end marker in capitals, a newer
    // section ahead of an older one, and the current section itself.
    const QByteArray texts[] = {
        "<!-- ploverkit:begin version=3 -->\nnewer\n<!-- ploverkit:end -->\n",
        "<!-- ploverkit:begin version=99999999999999999999999 -->\n<!-- ploverkit:end -->",
        "text\n<!-- ploverkit:begin version=1 -->\nno end marker\n",
        "<!-- ploverkit:end -->\n<!-- ploverkit:begin version=1 -->\nend marker only before\n",
        "<!-- ploverkit:begin version=1 -->\n<!-- PLOVERKIT:END -->\n",
        "<!-- ploverkit:begin version=3 -->\n<!-- ploverkit:end -->\n"
        "<!-- ploverkit:begin version=1 -->\n<!-- ploverkit:end -->\n",
        section() + "\n",
    };
    for (const QByteArray& text : texts) {
        write(agentsPath(), text);
        const struct stat before = [&] {
            struct stat info {};
            ::stat(QFile::encodeName(agentsPath()).constData(), &info);
            return info;
        }();
        EXPECT_EQ(status(), "current") << text.toStdString();
        EXPECT_EQ(update(), std::nullopt);
        EXPECT_EQ(read(agentsPath()), text);
        struct stat after {};
        ::stat(QFile::encodeName(agentsPath()).constData(), &after);
        EXPECT_EQ(after.st_ino, before.st_ino) << "rewritten: " << text.toStdString();
    }
}

// Bytes that are not valid UTF-8 read as having no section; update() refuses with a message, and
// the file keeps its bytes.
TEST_F(AgentsFileTest, FileThatIsNotUtf8IsLeftUntouchedWithAMessage) {
    const QByteArray texts[] = {
        "caf\xE9\n",                                                        // Latin-1
        "<!-- ploverkit:begin version=1 -->\xC0\xAF<!-- ploverkit:end -->", // overlong
        "\xED\xA0\x80",                                                     // surrogate
        "cut \xE2\x82",                                                     // cut short
    };
    for (const QByteArray& text : texts) {
        write(agentsPath(), text);
        EXPECT_EQ(status(), "missing");
        const std::optional<QString> failure = update();
        ASSERT_TRUE(failure);
        // The failure message names the file and wraps the detail in a sentence for the user.
        EXPECT_EQ(agentsUpdateFailureMessage(*failure),
                  "Ploverkit couldn’t update AGENTS.md: The file “AGENTS.md” isn’t valid UTF-8 "
                  "text.");
        EXPECT_EQ(read(agentsPath()), text);
    }
}

// A cloned project may ship AGENTS.md as a link to any of its files (package.json, git's
// config) or beyond: the state is read through it, but nothing is written through it.
TEST_F(AgentsFileTest, ALinkIsReadThroughButNeverWrittenThrough) {
    const QByteArray old =
        "intro\n<!-- ploverkit:begin version=1 -->\nold\n<!-- ploverkit:end -->\n";
    ASSERT_TRUE(QDir().mkpath(project() + "/.git"));
    write(project() + "/package.json", "{\"scripts\": {}}\n");
    write(project() + "/.git/config", "[core]\n");
    write(project() + "/notes.md", old);
    write(root.path() + "/elsewhere.md", old);
    // Each link target paired with the state read through the link.
    const struct {
        QString target;
        std::string status;
    } cases[] = {
        {"package.json", "missing"}, {".git/config", "missing"},
        {"notes.md", "outdated"},    {root.path() + "/elsewhere.md", "outdated"},
        {"nowhere.md", "missing"}, // dangling: no file to create either
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        QFile::remove(agentsPath());
        // Relative targets resolve against the project folder, where the link lives.
        ASSERT_TRUE(QFile::link(c.target, agentsPath()));
        const QString targetPath = QDir(project()).filePath(c.target);
        const QByteArray before = read(targetPath);
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(update(), "“AGENTS.md” is a symbolic link, and Ploverkit writes only to a "
                            "regular AGENTS.md, never to the file a link points to. Replace the "
                            "link with a file of its own to add the section.");
        // The link's target is unchanged, and the link itself is still a link.
        EXPECT_EQ(read(targetPath), before);
        EXPECT_TRUE(QFileInfo(agentsPath()).isSymLink());
    }
    // The dangling link's target is not created.
    EXPECT_FALSE(QFile::exists(project() + "/nowhere.md"));
    // No hidden file whose name begins with ".AGENTS.md" is left in the folder.
    EXPECT_EQ(QDir(project()).entryList({".AGENTS.md*"}, QDir::AllEntries | QDir::Hidden),
              QStringList());
}

// An update keeps an existing file's 0604 mode and leaves no other entries behind; folders, FIFOs
// and files over agentsFileSizeLimit read as missing and are refused.
TEST_F(AgentsFileTest, RegularFileKeepsItsModeAndOtherFilesAreRefused) {
    write(agentsPath(), "hello\n");
    ASSERT_EQ(::chmod(QFile::encodeName(agentsPath()).constData(), 0604), 0);
    EXPECT_EQ(update(), std::nullopt);
    EXPECT_EQ(modeOf(agentsPath()), 0604u);
    EXPECT_EQ(QDir(project()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"AGENTS.md"});

    // A folder and a FIFO: not read, not replaced, and the FIFO never blocks.
    ASSERT_TRUE(QFile::remove(agentsPath()));
    ASSERT_TRUE(QDir().mkdir(agentsPath()));
    EXPECT_EQ(status(), "missing");
    // A non-empty optional: update() returned a refusal message.
    EXPECT_TRUE(update());
    EXPECT_TRUE(QFileInfo(agentsPath()).isDir());
    ASSERT_TRUE(QDir().rmdir(agentsPath()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(agentsPath()).constData(), 0600), 0);
    EXPECT_EQ(status(), "missing");
    // This returning at all shows that the FIFO was never opened for a blocking read or write.
    EXPECT_TRUE(update());
    ASSERT_TRUE(QFile::remove(agentsPath()));

    // Too large to read.
    write(agentsPath(), QByteArray(agentsFileSizeLimit + 1, 'a'));
    EXPECT_EQ(status(), "missing");
    EXPECT_TRUE(update());
    // The oversized file keeps its size, so nothing was appended.
    EXPECT_EQ(QFileInfo(agentsPath()).size(), agentsFileSizeLimit + 1);
}
