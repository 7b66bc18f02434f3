/*
 * Finds project and Qt includes in a source text and reports each one the layer table forbids for
 * the including file. layeredIncludes scans line by line for quoted headers and for angle-bracket
 * headers starting with Q. layerViolations resolves each quoted name to a repository path and
 * compares layers, and maps each Qt header to a module through the caller's lookup.
 */
#include "LayerIncludes.h"

#include <algorithm>
#include <filesystem>
#include <regex>

namespace ploverkit {

namespace {

const std::string projectPrefix = "Ploverkit/";

std::string headerPath(std::string_view includingPath, const std::string& header) {
    if (header.starts_with(projectPrefix))
        return header;
    const std::filesystem::path folder = std::filesystem::path(includingPath).parent_path();
    return (folder / header).lexically_normal().generic_string();
}

// "QtWidgets/QWidget" names its module; a bare "QWidget" is looked up.
std::optional<std::string> qtModuleOfInclude(const std::string& header,
                                             const QtModuleLookup& qtModuleOf) {
    // substr(2, slash - 2) drops the leading Qt. For QtNetwork/QNetworkReply the slash is at 9, so
    // the module is the 7 characters Network.
    const std::size_t slash = header.find('/');
    if (slash != std::string::npos && header.starts_with("Qt"))
        return header.substr(2, slash - 2);
    return qtModuleOf(header);
}

} // namespace

std::vector<SourceInclude> layeredIncludes(std::string_view sourceText) {
    // Anchored at line start, with optional spaces on both sides of #, so a commented-out include
    // never matches. Group 1 takes a quoted name and group 2 an angle name starting with Q, so
    // <vector> and other libraries are skipped. Being static, the regex is compiled once.
    static const std::regex includeLine(R"re(^\s*#\s*include\s*(?:"([^"]+)"|<(Q[^>]*)>))re");
    std::vector<SourceInclude> includes;
    int lineNumber = 0;
    std::size_t start = 0;
    while (start < sourceText.size()) {
        // A last line without a newline makes find return npos, which is clamped to the text size.
        const std::size_t end = std::min(sourceText.find('\n', start), sourceText.size());
        const std::string line(sourceText.substr(start, end - start));
        ++lineNumber;
        std::smatch match;
        if (std::regex_search(line, match, includeLine)) {
            const bool quoted = match[1].matched;
            includes.push_back({lineNumber, quoted ? match[1].str() : match[2].str(), quoted});
        }
        // Moving past the newline; after the last line start exceeds the size and the loop ends.
        start = end + 1;
    }
    return includes;
}

std::vector<std::string> layerViolations(const LayerTable& table, std::string_view path,
                                         std::string_view sourceText,
                                         const QtModuleLookup& qtModuleOf) {
    std::vector<std::string> violations;
    // A file outside every layer is reported once, and its includes are not checked.
    const Layer* layer = table.layerOf(path);
    if (!layer) {
        violations.push_back(std::string(path) + ": is in no layer of the table");
        return violations;
    }
    for (const SourceInclude& include : layeredIncludes(sourceText)) {
        const std::string where = std::string(path) + ":" + std::to_string(include.line) + ": ";
        if (include.quoted) {
            const std::string included = headerPath(path, include.header);
            const Layer* includedLayer = table.layerOf(included);
            // An included file in the same layer is always allowed; one in another layer is
            // allowed only if mayInclude names that layer.
            if (!includedLayer)
                violations.push_back(where + "includes " + included +
                                     ", which is in no layer of the table");
            else if (includedLayer != layer && !layer->mayInclude.contains(includedLayer->name))
                violations.push_back(where + "includes " + included + " of layer " +
                                     includedLayer->name + ", which layer " + layer->name +
                                     " may not include");
            continue;
        }
        // Any angle include reaching here starts with Q, and one that no module holds is reported
        // rather than ignored.
        const std::optional<std::string> module = qtModuleOfInclude(include.header, qtModuleOf);
        if (!module)
            violations.push_back(where + "includes <" + include.header +
                                 ">, which no Qt module holds");
        else if (!layer->qtModules.contains(*module))
            violations.push_back(where + "includes <" + include.header + "> of Qt " + *module +
                                 ", which layer " + layer->name + " may not include");
    }
    return violations;
}

} // namespace ploverkit
