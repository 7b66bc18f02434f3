/*
 * Decides whether and how a script name can be handed to a package manager: names holding a NUL
 * are refused, pnpm's hidden names and Bun's reserved forms are reported as clashes, and a
 * runnable name becomes the "run" argument list.
 */
#include "Ploverkit/projects/ScriptRunArguments.h"

namespace ploverkit {

bool reachesProgramsWhole(const QString& scriptName) {
    return !scriptName.contains(QChar(u'\0'));
}

std::optional<ScriptNameClash> scriptNameClash(PackageManager manager, const QString& scriptName) {
    // pnpm's dot check comes before the Bun-only checks; npm and Yarn never clash.
    if (manager == PackageManager::pnpm && scriptName.startsWith(u'.'))
        return ScriptNameClash::hiddenScript;
    if (manager != PackageManager::bun)
        return std::nullopt;
    if (scriptName.isEmpty())
        return ScriptNameClash::usageRequest;
    if (scriptName == QStringLiteral("-"))
        return ScriptNameClash::standardInput;
    if (scriptName.startsWith(u'.') || scriptName.startsWith(u'/'))
        return ScriptNameClash::filePath;
    return std::nullopt;
}

bool canRunScriptNamed(PackageManager manager, const QString& scriptName) {
    return !scriptNameClash(manager, scriptName);
}

QStringList scriptRunArguments(const QString& scriptName) {
    // "-x" gives run, --, -x; "build" gives run, build.
    if (scriptName.startsWith(u'-'))
        return {QStringLiteral("run"), QStringLiteral("--"), scriptName};
    return {QStringLiteral("run"), scriptName};
}

} // namespace ploverkit
