#include "Ploverkit/projects/ScriptRunArguments.h"

namespace ploverkit {

bool reachesProgramsWhole(const QString& scriptName) {
    return !scriptName.contains(QChar(u'\0'));
}

bool canRunScriptNamed(PackageManager manager, const QString& scriptName) {
    return !(manager == PackageManager::bun && scriptName == QStringLiteral("-"));
}

QStringList scriptRunArguments(const QString& scriptName) {
    if (scriptName.startsWith(u'-'))
        return {QStringLiteral("run"), QStringLiteral("--"), scriptName};
    return {QStringLiteral("run"), scriptName};
}

} // namespace ploverkit
