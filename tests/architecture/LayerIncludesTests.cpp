// The layer rules of docs/ARCHITECTURE.md, read from its table and checked against every
// include under Ploverkit/; and the checker itself on small made-up trees, so that a reader
// that finds nothing can't pass for a tree that breaks nothing.
#include "LayerIncludes.h"
#include "LayerTable.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace ploverkit;
namespace fs = std::filesystem;

namespace {

// The real column layout, with prose before the table and a second, unrelated table after it that
// must not be read as layers. agent/cli may include agent/mcp but not the reverse, which the
// one-way case below relies on.
const char* const smallTable = R"(
Some text before the table.

| layer | folders | target | may include | Qt | other libraries |
|---|---|---|---|---|---|
| base | `Ploverkit/base` | `base` | none | none | POSIX |
| runs | `Ploverkit/runs/*` | `core` | base | Core | libvterm |
| agent/cli | `Ploverkit/agent/cli` | `client` | base, agent/mcp | none | |
| agent/mcp | `Ploverkit/agent/mcp` | `client` | base | none | |
| agent/server | `Ploverkit/agent/server` | `agent` | base, runs, agent/cli | Core | |
| interface | `Ploverkit/interface/*` | `app` | base, runs, agent/server | Core, Gui, Widgets | |

| what | owner |
|---|---|
| not | a layer |
)";

// Knows four headers in four modules, one of which, Network, no layer of the small table allows.
// Any other name, such as QNoSuchThing, has no module. std::less<> lets find take the string_view
// without building a string.
std::optional<std::string> smallQtModuleOf(std::string_view header) {
    static const std::map<std::string, std::string, std::less<>> modules = {
        {"QString", "Core"},
        {"QPainter", "Gui"},
        {"QWidget", "Widgets"},
        {"QNetworkReply", "Network"}};
    const auto found = modules.find(header);
    if (found == modules.end())
        return std::nullopt;
    return found->second;
}

// On a parse failure this records a non-fatal failure with the parser's message and returns an
// empty table, so the test still reports its own mismatches.
LayerTable smallLayers() {
    auto table = parseLayerTable(smallTable);
    EXPECT_TRUE(table) << (table ? "" : table.error());
    return table ? *table : LayerTable{};
}

// Copies the whole file through its stream buffer in one insertion.
std::string readFile(const fs::path& path) {
    std::ifstream stream(path);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Qt's headers folder holds one folder per module ("QtCore", "QtWidgets"); a header belongs
// to the module whose folder has it.
class InstalledQtModules {
public:
    // Keeps only subfolders whose names start with Qt, one per module.
    explicit InstalledQtModules(const fs::path& headersFolder) {
        for (const fs::directory_entry& entry : fs::directory_iterator(headersFolder)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_directory() && name.starts_with("Qt"))
                moduleFolders_.push_back(entry.path());
        }
        // Core first, so that a name that some module repeats is taken from the lowest one.
        std::sort(moduleFolders_.begin(), moduleFolders_.end(), [](const auto& a, const auto& b) {
            // QtCore sorts before everything else. For two non-Core folders aCore equals bCore, so
            // plain path order decides.
            const bool aCore = a.filename() == "QtCore", bCore = b.filename() == "QtCore";
            return aCore != bCore ? aCore : a < b;
        });
    }

    // Tries each module folder in sorted order and returns the first one holding the header,
    // without its Qt prefix. A header under QtWidgets gives Widgets, and one in no folder gives
    // nothing.
    std::optional<std::string> moduleOf(std::string_view header) const {
        for (const fs::path& folder : moduleFolders_) {
            if (fs::exists(folder / header))
                return folder.filename().string().substr(2);
        }
        return std::nullopt;
    }

    // Lets the test fail early when the headers folder holds no module folder at all.
    bool empty() const { return moduleFolders_.empty(); }

private:
    // Sorted by the constructor, with QtCore first.
    std::vector<fs::path> moduleFolders_;
};

} // namespace

TEST(LayerTable, ReadsTheRowsOfTheTableWithTheLayerColumnsOnly) {
    const LayerTable table = smallLayers();
    ASSERT_EQ(table.layers.size(), 6u);

    const Layer* runs = table.layerNamed("runs");
    ASSERT_NE(runs, nullptr);
    EXPECT_EQ(runs->folders, std::vector<std::string>{"Ploverkit/runs"});
    EXPECT_EQ(runs->mayInclude, std::set<std::string>{"base"});
    EXPECT_EQ(runs->qtModules, std::set<std::string>{"Core"});
    EXPECT_TRUE(table.layerNamed("base")->mayInclude.empty());
    EXPECT_TRUE(table.layerNamed("base")->qtModules.empty());
    EXPECT_EQ(table.layerNamed("interface")->qtModules,
              (std::set<std::string>{"Core", "Gui", "Widgets"}));

    EXPECT_EQ(table.layerOf("Ploverkit/runs/session/deeper/File.h"), runs);
    EXPECT_EQ(table.layerOf("Ploverkit/runsAside/File.h"), nullptr);
    EXPECT_EQ(table.layerOf("Ploverkit/agent/File.h"), nullptr);
}

// Each malformed table must fail with a message containing the named text. The cases are a missing
// Qt column, a row of 3 cells, an empty folders cell, a repeated layer, and a may-include cell
// naming an unknown layer.
TEST(LayerTable, ATableItCannotTrustIsAnError) {
    const std::string header = "| layer | folders | may include | Qt |\n|---|---|---|---|\n";
    const struct {
        std::string markdown;
        const char* named; // what the one sentence names, so the reader can find it
    } cases[] = {
        {"| folder | may include |\n|---|---|\n| `Ploverkit/base` | none |\n", "Qt"},
        {header + "| base | `Ploverkit/base` | none |\n", "3 cells"},
        {header + "| base | | none | none |\n", "no folder"},
        {header +
             "| base | `Ploverkit/base` | none | none |\n| base | `Ploverkit/x` | none | none |\n",
         "base has two rows"},
        {header + "| base | `Ploverkit/base` | none | none |\n"
                  "| runs | `Ploverkit/runs` | bsae | Core |\n",
         "bsae"},
    };
    for (const auto& example : cases) {
        const auto table = parseLayerTable(example.markdown);
        ASSERT_FALSE(table) << example.markdown;
        EXPECT_NE(table.error().find(example.named), std::string::npos) << table.error();
    }
}

// Each case lists the violations in line order, and an empty list means every include is allowed.
TEST(LayerIncludes, EachIncludeIsCheckedAgainstTheRowOfTheIncludingFile) {
    const LayerTable table = smallLayers();
    const struct {
        const char* path;
        const char* text;
        std::vector<std::string> violations;
    } cases[] = {
        // A layer's own files, the layers it names and the Qt modules it names.
        {"Ploverkit/base/A.cpp", "#include \"Ploverkit/base/A.h\"\n#include <vector>\n", {}},
        {"Ploverkit/agent/cli/A.cpp", "#include \"Ploverkit/agent/mcp/B.h\"\n", {}},
        {"Ploverkit/interface/app/A.cpp",
         "#include \"Ploverkit/agent/server/B.h\"\n#include <QWidget>\n#include <QPainter>\n",
         {}},
        // The subfolders of a layer are one layer, however files move between them.
        {"Ploverkit/interface/shared/A.h", "#include \"Ploverkit/interface/app/B.h\"\n", {}},
        {"Ploverkit/runs/session/A.cpp", "#include \"Ploverkit/runs/process/B.h\"\n", {}},

        // Anything else, each with its line.
        {"Ploverkit/base/A.cpp",
         "// Text.\n#include <QString>\n",
         {"Ploverkit/base/A.cpp:2: includes <QString> of Qt Core, which layer base may not "
          "include"}},
        {"Ploverkit/agent/cli/A.cpp",
         "#include \"Ploverkit/agent/server/B.h\"\n",
         {"Ploverkit/agent/cli/A.cpp:1: includes Ploverkit/agent/server/B.h of layer "
          "agent/server, which layer agent/cli may not include"}},
        // Permission to include goes one way only.
        {"Ploverkit/agent/mcp/A.cpp",
         "#include \"Ploverkit/agent/cli/B.h\"\n",
         {"Ploverkit/agent/mcp/A.cpp:1: includes Ploverkit/agent/cli/B.h of layer agent/cli, "
          "which layer agent/mcp may not include"}},
        {"Ploverkit/runs/A.cpp",
         "#include <QString>\n#include <QWidget>\n#include <QtNetwork/QNetworkReply>\n",
         {"Ploverkit/runs/A.cpp:2: includes <QWidget> of Qt Widgets, which layer runs may not "
          "include",
          "Ploverkit/runs/A.cpp:3: includes <QtNetwork/QNetworkReply> of Qt Network, which "
          "layer runs may not include"}},
        {"Ploverkit/interface/A.cpp",
         "#include <QNoSuchThing>\n",
         {"Ploverkit/interface/A.cpp:1: includes <QNoSuchThing>, which no Qt module holds"}},
        // A name without the project's folder is found beside the including file first.
        {"Ploverkit/runs/session/A.cpp",
         "#include \"Sibling.h\"\n#include \"../../base/B.h\"\n"
         "#include \"../../interface/app/C.h\"\n",
         {"Ploverkit/runs/session/A.cpp:3: includes Ploverkit/interface/app/C.h of layer "
          "interface, which layer runs may not include"}},
        // Whatever the spacing; never in a comment.
        {"Ploverkit/base/A.cpp",
         "  #  include   \"Ploverkit/runs/B.h\"\n"
         "// #include \"Ploverkit/interface/C.h\"\n#include\t<QString>\n",
         {"Ploverkit/base/A.cpp:1: includes Ploverkit/runs/B.h of layer runs, which layer "
          "base may not include",
          "Ploverkit/base/A.cpp:3: includes <QString> of Qt Core, which layer base may not "
          "include"}},
        // A folder the table doesn't know, as the includer or the included.
        {"Ploverkit/util/A.cpp",
         "#include <QString>\n",
         {"Ploverkit/util/A.cpp: is in no layer of the table"}},
        {"Ploverkit/base/A.cpp",
         "#include \"Ploverkit/util/B.h\"\n",
         {"Ploverkit/base/A.cpp:1: includes Ploverkit/util/B.h, which is in no layer of the "
          "table"}},
    };
    // On a mismatch the path and source are printed, so the failing case can be found.
    for (const auto& example : cases) {
        EXPECT_EQ(layerViolations(table, example.path, example.text, smallQtModuleOf),
                  example.violations)
            << example.path << ":\n"
            << example.text;
    }
}

// Checks the real tree against docs/ARCHITECTURE.md, resolving Qt headers through the installed
// headers. Both folders come from preprocessor definitions.
TEST(LayerIncludes, EveryFileIncludesOnlyWhatItsLayerMay) {
    const fs::path source = PLOVERKIT_SOURCE_DIR;
    const auto table = parseLayerTable(readFile(source / "docs/ARCHITECTURE.md"));
    ASSERT_TRUE(table) << "docs/ARCHITECTURE.md: " << table.error();
    const InstalledQtModules qtModules(PLOVERKIT_QT_HEADERS_DIR);
    ASSERT_FALSE(qtModules.empty()) << "no Qt modules in " << PLOVERKIT_QT_HEADERS_DIR;
    const QtModuleLookup qtModuleOf = [&](std::string_view header) {
        return qtModules.moduleOf(header);
    };

    int filesRead = 0;
    std::vector<std::string> violations;
    // Only regular .h and .cpp files are checked. Paths are made relative to the source root with
    // forward slashes, the form the table's folders use.
    for (const auto& entry : fs::recursive_directory_iterator(source / "Ploverkit")) {
        const fs::path& path = entry.path();
        if (!entry.is_regular_file() || (path.extension() != ".h" && path.extension() != ".cpp"))
            continue;
        ++filesRead;
        const std::string relative = path.lexically_relative(source).generic_string();
        for (std::string& violation : layerViolations(*table, relative, readFile(path), qtModuleOf))
            violations.push_back(std::move(violation));
    }
    // Sorting makes the report independent of the order in which the directory walk visits files.
    std::sort(violations.begin(), violations.end());

    // A walk that found 100 files or fewer fails here, instead of passing for want of files to
    // check.
    EXPECT_GT(filesRead, 100);
    std::string list;
    for (const std::string& violation : violations)
        list += violation + "\n";
    EXPECT_TRUE(violations.empty())
        << "The layer table in docs/ARCHITECTURE.md doesn't allow these includes:\n"
        << list;
}
