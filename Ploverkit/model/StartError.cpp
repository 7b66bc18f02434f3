/*
 * Turns a StartError into the one sentence shown to the user. message() switches on the stored
 * kind and fills in the stored text or manager. Two local helpers supply a manager's display name
 * and the reason a manager refuses a script name. For nameManagerCantRun, that reason is worked
 * out again from the manager and name rather than stored.
 */
#include "Ploverkit/model/StartError.h"

#include "Ploverkit/projects/ScriptRunArguments.h"

namespace ploverkit {

namespace {

// The manager's name as its makers write it.
QString managerName(PackageManager manager) {
    // Bun and Yarn get their own spelling here; pnpm and npm fall through and appear as rawValue
    // gives them.
    switch (manager) {
    case PackageManager::bun:
        return QStringLiteral("Bun");
    case PackageManager::yarn:
        return QStringLiteral("Yarn");
    case PackageManager::pnpm:
    case PackageManager::npm:
        break;
    }
    return rawValue(manager);
}

// What the manager does with the name instead of running the script.
QString clashReason(ScriptNameClash clash) {
    // Every enumerator returns inside the switch, so the empty string after it is reached only for
    // a value outside the enum.
    switch (clash) {
    case ScriptNameClash::standardInput:
        return QStringLiteral("it takes that name for its own input");
    case ScriptNameClash::filePath:
        return QStringLiteral("it takes that name for the path of a file to run");
    case ScriptNameClash::usageRequest:
        return QStringLiteral("it takes an empty name as a request for its usage");
    case ScriptNameClash::hiddenScript:
        return QStringLiteral("it runs a script whose name begins with “.” only from another "
                              "script");
    }
    return {};
}

} // namespace

QString StartError::message() const {
    switch (kind_) {
    case Kind::alreadyRunning:
        return QStringLiteral("“%1” is already running.").arg(text_);
    case Kind::noPackageManager:
        // This kind carries a finished sentence, so it is shown unchanged.
        return text_;
    case Kind::missingTool:
        // Unlike nameManagerCantRun, this names the tool by rawValue rather than managerName.
        return QStringLiteral("Ploverkit couldn’t find %1. Install it or choose another package "
                              "manager.")
            .arg(rawValue(manager_));
    case Kind::notAScript:
        return QStringLiteral("That’s a section heading, not a script.");
    case Kind::nameNoProgramTakes:
        return QStringLiteral("Ploverkit can’t run “%1”: its name holds a character no program "
                              "can be given.")
            .arg(text_);
    case Kind::nameManagerCantRun:
        // When scriptNameClash finds no clash for this manager and name, the standardInput reason
        // is used, so the sentence is never left without a reason.
        return QStringLiteral("%1 can’t run a script named “%2”: %3. Rename the script or choose "
                              "another package manager.")
            .arg(managerName(manager_), text_,
                 clashReason(
                     scriptNameClash(manager_, text_).value_or(ScriptNameClash::standardInput)));
    case Kind::repeatedInPackageJSON:
        return QStringLiteral("package.json holds “%1” more than once; remove the duplicate to "
                              "run this script.")
            .arg(text_);
    }
    // Reached only for a kind outside the enum.
    return {};
}

} // namespace ploverkit
