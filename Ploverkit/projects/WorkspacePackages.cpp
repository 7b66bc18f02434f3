/*
 * Reads the project's package.json and those of its workspace packages into PackageScripts
 * entries, with the project's own entry always first. Folder patterns come from package.json's
 * "workspaces" and then from pnpm-workspace.yaml's "packages", parsed by a small line-based YAML
 * reader. expandWorkspacePatterns turns those patterns into folders, and each folder's
 * package.json is read in that order. One byte budget, passed by reference through readJSON, caps
 * the total read across all package.json files.
 */
#include "Ploverkit/projects/WorkspacePackages.h"

#include "Ploverkit/base/ProgramText.h"
#include "Ploverkit/base/RegularFileRead.h"
#include "Ploverkit/projects/OrderedJSONParser.h"
#include "Ploverkit/projects/ProjectLoader.h"
#include "Ploverkit/projects/WorkspaceGlob.h"

#include <optional>

namespace ploverkit {

namespace {

// pnpm-workspace.yaml is a few lines; anything much larger is no such file.
constexpr std::size_t kLargestWorkspaceFile = 1024 * 1024;

// The blanks of a line of the file: spaces, tabs and the "\r" of a CRLF file.
std::string_view trimmed(std::string_view text) {
    return trimmedBlanks(text, " \t\r");
}

// A YAML scalar as a line holds it: quoted ('' stands for ' inside single quotes, \" for "
// inside double ones), or plain up to a comment.
std::string yamlScalar(std::string_view text) {
    text = trimmed(text);
    if (!text.empty() && (text.front() == '\'' || text.front() == '"')) {
        const char quote = text.front();
        std::string value;
        for (std::size_t i = 1; i < text.size(); ++i) {
            const char c = text[i];
            // Inside single quotes a doubled quote stands for one, so 'it''s' gives it's.
            if (quote == '\'' && c == '\'' && i + 1 < text.size() && text[i + 1] == '\'') {
                value.push_back('\'');
                ++i;
            } else if (quote == '"' && c == '\\' && i + 1 < text.size()) {
                // The character after a backslash is kept as it is, so \" gives " and does not end
                // the value.
                value.push_back(text[++i]);
            } else if (c == quote) {
                // The closing quote ends the value, so anything after it, such as a comment, is
                // dropped.
                break;
            } else {
                value.push_back(c);
            }
        }
        return value;
    }
    const std::size_t comment = text.find(" #");
    return std::string(
        trimmed(text.substr(0, comment == std::string_view::npos ? text.size() : comment)));
}

// The items of a flow list "[a, 'b', ...]"; quoted items may hold commas.
std::vector<std::string> flowListItems(std::string_view text) {
    std::vector<std::string> items;
    // Starts past the opening '[', which the caller has already checked for.
    std::size_t start = 1;
    char quote = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ',' || c == ']') {
            // Empty items are skipped, so "[a, ]" gives only a, and "[a, 'b,c']" gives a and b,c.
            if (std::string item = yamlScalar(text.substr(start, i - start)); !item.empty())
                items.push_back(std::move(item));
            start = i + 1;
            // The first ']' outside quotes ends the list, and anything after it is ignored.
            if (c == ']')
                break;
        }
    }
    return items;
}

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // A trailing newline adds no empty last line, and a CRLF file's "\r" stays on each line until
    // trimmed removes it.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool isBlankOrComment(std::string_view line) {
    const std::string_view text = trimmed(line);
    return text.empty() || text.front() == '#';
}

std::optional<OrderedJSONValue> readJSON(const std::string& path, std::size_t& budget) {
    // Reads no more than what is left of the budget, nor more than one package.json may hold.
    auto read = readRegularFile(path.c_str(),
                                std::min<std::size_t>(budget, ProjectLoader::kMaxPackageJSONSize));
    const std::string* bytes = std::get_if<std::string>(&read);
    if (!bytes)
        return std::nullopt;
    // The min keeps the unsigned budget from wrapping below zero.
    budget -= std::min(budget, bytes->size());
    auto parsed = OrderedJSONParser::parseDocument(*bytes);
    // A read error, invalid JSON or a top-level value that is not an object all count as no file.
    if (!parsed || !parsed->isObject())
        return std::nullopt;
    return std::move(parsed).value();
}

std::string textMember(const OrderedJSONValue& document, std::string_view key) {
    const OrderedJSONValue* value = document.objectValue(key);
    const std::string* text = value ? value->asString() : nullptr;
    return text ? *text : std::string();
}

PackageScripts packageOf(const OrderedJSONValue& document, std::string folder) {
    PackageScripts package;
    package.folder = std::move(folder);
    package.name = textMember(document, "name");
    package.version = textMember(document, "version");
    // Scripts whose values are not strings are left out, and the rest keep the file's order.
    if (const OrderedJSONValue* scripts = document.objectValue("scripts"))
        if (const OrderedJSONValue::Object* members = scripts->asObject())
            for (const OrderedJSONMember& member : *members)
                if (const std::string* command = member.value.asString())
                    package.scripts.emplace_back(member.key, *command);
    return package;
}

// package.json's "workspaces": a list of patterns, or an object whose "packages" is one.
std::vector<std::string> declaredWorkspaces(const OrderedJSONValue& document) {
    std::vector<std::string> patterns;
    const OrderedJSONValue* workspaces = document.objectValue("workspaces");
    // In the object form, a missing "packages" leaves workspaces null, so no patterns result.
    if (workspaces && workspaces->isObject())
        workspaces = workspaces->objectValue("packages");
    if (const OrderedJSONValue::Array* list = workspaces ? workspaces->asArray() : nullptr)
        for (const OrderedJSONValue& element : *list)
            if (const std::string* pattern = element.asString())
                patterns.push_back(*pattern);
    return patterns;
}

} // namespace

std::vector<std::string> pnpmWorkspacePatterns(std::string_view yaml) {
    const std::vector<std::string_view> lines = linesOf(yaml);
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string_view line = lines[index];
        // The key must start at column 0, so an indented "packages" belonging to another map is
        // passed over.
        if (!line.starts_with("packages"))
            continue;
        // 8 is the length of "packages"; "packagesX:" fails the ':' check that follows.
        const std::string_view afterKey = trimmed(line.substr(8));
        if (!afterKey.starts_with(':'))
            continue;
        const std::string_view value = trimmed(afterKey.substr(1));
        if (value.starts_with('['))
            return flowListItems(value);
        std::vector<std::string> patterns;
        for (++index; index < lines.size(); ++index) {
            const std::string_view item = lines[index];
            if (isBlankOrComment(item))
                continue;
            // The list ends where the next top-level key begins.
            if (item.front() != ' ' && item.front() != '\t' && item.front() != '-')
                break;
            const std::string_view text = trimmed(item);
            // An indented line that is not a list item also ends the list.
            if (!text.starts_with('-'))
                break;
            if (std::string pattern = yamlScalar(text.substr(1)); !pattern.empty())
                patterns.push_back(std::move(pattern));
        }
        // Only the first "packages" key is read.
        return patterns;
    }
    return {};
}

std::vector<PackageScripts> readWorkspacePackages(const std::string& projectFolder) {
    // One budget serves the root file and every workspace file.
    std::size_t budget = kMostWorkspaceBytes;
    std::vector<PackageScripts> packages;
    const auto root = readJSON(projectFolder + "/package.json", budget);
    // Without a readable root, an empty entry still holds the first place.
    packages.push_back(root ? packageOf(*root, std::string()) : PackageScripts{});

    std::vector<std::string> patterns;
    if (root)
        patterns = declaredWorkspaces(*root);
    auto yaml =
        readRegularFile((projectFolder + "/pnpm-workspace.yaml").c_str(), kLargestWorkspaceFile);
    if (const std::string* text = std::get_if<std::string>(&yaml))
        for (std::string& pattern : pnpmWorkspacePatterns(*text))
            patterns.push_back(std::move(pattern));
    if (patterns.empty())
        return packages;

    for (std::string& folder :
         expandWorkspacePatterns(projectFolder, patterns, kMostWorkspacePackages)) {
        // Once the budget is spent, the remaining folders are left unread.
        if (budget == 0)
            break;
        // The folder is relative to the project, so it is joined to it; a file that fails to read
        // or parse is skipped.
        if (const auto document = readJSON(projectFolder + '/' + folder + "/package.json", budget))
            packages.push_back(packageOf(*document, std::move(folder)));
    }
    return packages;
}

} // namespace ploverkit
