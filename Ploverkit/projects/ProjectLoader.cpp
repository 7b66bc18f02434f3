/*
 * Turns a project folder into a PackageProject. load reads package.json through a size-capped
 * regular-file read and parses it with the order-keeping JSON parser. It then copies the
 * string-valued scripts in file order, notes repeated "scripts" keys and script names, and picks a
 * manager. The choice goes to a supported "packageManager" declaration first, then to a lone
 * manager with lock files, and otherwise to npm unless an unsupported declaration or several
 * lock-file managers leave it unset with a warning. lockfileManagers reads the lock-file table in
 * its fixed order and also works on its own.
 */
#include "Ploverkit/projects/ProjectLoader.h"

#include "Ploverkit/base/RegularFileRead.h"
#include "Ploverkit/projects/OrderedJSONParser.h"

#include <QFile>
#include <QSet>
#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace ploverkit {

namespace {

// One manager's lock-file names; the manager counts as present when any one of them exists.
struct LockFiles {
    PackageManager manager;
    std::array<const char*, 2> names; // unused places are null
};

// Row order fixes the order lockfileManagers reports: bun first, npm last.
const LockFiles kLockFileTable[] = {
    {PackageManager::bun, {"bun.lock", "bun.lockb"}},
    {PackageManager::pnpm, {"pnpm-lock.yaml", nullptr}},
    {PackageManager::yarn, {"yarn.lock", nullptr}},
    {PackageManager::npm, {"package-lock.json", "npm-shrinkwrap.json"}},
};

// The folder is encoded into the file system's byte form before the ASCII name is appended, so
// stat and the file read get the native path.
QByteArray nativePath(const QString& folder, const char* name) {
    return QFile::encodeName(folder) + '/' + name;
}

// stat follows links, so a lock file reached through a symbolic link counts, while a dangling link
// does not.
bool existsFollowingLinks(const QByteArray& path) {
    struct stat info {};
    return ::stat(path.constData(), &info) == 0;
}

using ReadFailure = RegularFileFailure;

std::variant<std::string, ReadFailure> readPackageJSON(const QByteArray& path) {
    return readRegularFile(path.constData(), ProjectLoader::kMaxPackageJSONSize);
}

QString textOf(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The manager name of a "packageManager" value such as "pnpm@8.6.0": the first piece when
// the text is split once at '@' with empty pieces dropped, or the whole text when no piece
// remains.
QString declaredName(const QString& declaration) {
    qsizetype start = 0;
    while (start < declaration.size() && declaration[start] == u'@')
        ++start;
    if (start == declaration.size())
        return declaration;
    const qsizetype end = declaration.indexOf(u'@', start);
    return declaration.mid(start, end < 0 ? -1 : end - start);
}

// Notes in `project` the keys that the top level repeats as "scripts" and that its "scripts"
// objects repeat, counting the members of every one of them.
void noteRepeatedScriptKeys(const OrderedJSONValue& document, PackageProject& project) {
    const OrderedJSONValue::Object* topLevel = document.asObject();
    if (!topLevel)
        return;
    int scriptsKeys = 0;
    QSet<QString> seen;
    QSet<QString> repeated;
    // Every member is walked rather than one looked up by name, so each repeated "scripts" key is
    // seen.
    for (const OrderedJSONMember& member : *topLevel) {
        if (member.key != "scripts")
            continue;
        // Counted even when the value isn't an object, so two "scripts" keys set the flag whatever
        // they hold.
        ++scriptsKeys;
        const OrderedJSONValue::Object* scripts = member.value.asObject();
        if (!scripts)
            continue;
        for (const OrderedJSONMember& script : *scripts) {
            const QString name = textOf(script.key);
            // Names are compared across all "scripts" objects together; a name met three times is
            // listed once, at its second appearance.
            if (!seen.contains(name))
                seen.insert(name);
            else if (!repeated.contains(name)) {
                repeated.insert(name);
                project.repeatedScriptNames.append(name);
            }
        }
    }
    project.repeatsScriptsKey = scriptsKeys > 1;
}

} // namespace

QList<PackageManager> ProjectLoader::lockfileManagers(const QString& folder) {
    QList<PackageManager> managers;
    for (const LockFiles& row : kLockFileTable) {
        for (const char* name : row.names) {
            if (name != nullptr && existsFollowingLinks(nativePath(folder, name))) {
                managers.append(row.manager);
                // One match per row is enough, which keeps each manager in the list once.
                break;
            }
        }
    }
    return managers;
}

ProjectLoadResult ProjectLoader::load(const QString& folder) const {
    // The system would take a folder path cut at a NUL for another folder: never open that.
    if (folder.contains(QChar(u'\0')))
        return unexpected(ProjectLoadError::noPackageJSON());
    auto read = readPackageJSON(nativePath(folder, "package.json"));
    if (const ReadFailure* failure = std::get_if<ReadFailure>(&read)) {
        // Only a missing file reads as no package.json; every other failure, the size cap
        // included, reads as unreadable.
        return unexpected(*failure == ReadFailure::missing
                              ? ProjectLoadError::noPackageJSON()
                              : ProjectLoadError::unreadablePackageJSON());
    }

    const OrderedJSONParseResult parsed =
        OrderedJSONParser::parseDocument(std::get<std::string>(read));
    if (!parsed)
        return unexpected(
            ProjectLoadError::invalidPackageJSON(textOf(parsed.error().description())));
    if (!parsed->isObject())
        return unexpected(ProjectLoadError::invalidPackageJSON(
            QStringLiteral("the top level must be an object")));

    PackageProject project;
    project.folderURL = folder;

    // A non-object "scripts" and non-string members are skipped; repeated names inside the object
    // are all kept, in file order.
    if (const OrderedJSONValue* scripts = parsed->objectValue("scripts")) {
        if (const OrderedJSONValue::Object* members = scripts->asObject()) {
            for (const OrderedJSONMember& member : *members) {
                if (const std::string* command = member.value.asString())
                    project.scripts.append({textOf(member.key), textOf(*command)});
            }
        }
    }
    noteRepeatedScriptKeys(*parsed, project);

    bool hasUnsupportedDeclaration = false;
    // A non-string packageManager is ignored as if absent: it neither declares a manager nor
    // raises the warning.
    if (const OrderedJSONValue* value = parsed->objectValue("packageManager")) {
        if (const std::string* text = value->asString()) {
            const QString declaration = textOf(*text);
            project.declaredManager = packageManagerFromRawValue(declaredName(declaration));
            if (!project.declaredManager) {
                hasUnsupportedDeclaration = true;
                project.managerWarning = QStringLiteral("The packageManager declaration “") +
                                         declaration +
                                         QStringLiteral("” isn’t supported. Choose a manager.");
            }
        }
    }

    const QList<PackageManager> lockfiles = lockfileManagers(folder);
    // Cases in order: a declaration wins over lock files; one lock-file manager is taken; an
    // unsupported declaration leaves none; two or more lock-file managers leave none with a
    // warning; no lock file at all falls back to npm.
    if (project.declaredManager) {
        project.detectedManager = project.declaredManager;
    } else if (lockfiles.size() == 1) {
        project.detectedManager = lockfiles.first();
    } else if (hasUnsupportedDeclaration) {
        // No manager: the unsupported-declaration warning already asks for a choice.
    } else if (lockfiles.size() > 1) {
        project.managerWarning = QStringLiteral(
            "Several package-manager lockfiles were found. Choose the manager for this project.");
    } else {
        project.detectedManager = PackageManager::npm;
    }
    return project;
}

} // namespace ploverkit
