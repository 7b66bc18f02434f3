#pragma once

#include "Ploverkit/projects/PackageManager.h"

#include <QString>
#include <utility>

namespace ploverkit {

// Why a workspace could not start a script, with one user-facing sentence.
class StartError {
public:
    enum class Kind {
        alreadyRunning,
        noPackageManager,
        missingTool,
        notAScript,
        nameNoProgramTakes,
        nameManagerCantRun,
        repeatedInPackageJSON,
    };

    static StartError alreadyRunning(QString scriptName) {
        return StartError(Kind::alreadyRunning, std::move(scriptName), PackageManager::npm);
    }
    // `message` is shown as it is: the project's manager warning, or a request to choose one.
    static StartError noPackageManager(QString message) {
        return StartError(Kind::noPackageManager, std::move(message), PackageManager::npm);
    }
    static StartError missingTool(PackageManager manager) {
        return StartError(Kind::missingTool, {}, manager);
    }
    static StartError notAScript() { return StartError(Kind::notAScript, {}, PackageManager::npm); }
    // A name that can't reach a program whole (it holds a NUL): run, it would name another
    // script.
    static StartError nameNoProgramTakes(QString scriptName) {
        return StartError(Kind::nameNoProgramTakes, std::move(scriptName), PackageManager::npm);
    }
    // A name that `manager` can't be told to run.
    static StartError nameManagerCantRun(PackageManager manager, QString scriptName) {
        return StartError(Kind::nameManagerCantRun, std::move(scriptName), manager);
    }

    // package.json holds `key` (the script's name, or "scripts") more than once: the list
    // shows one command while the manager would run another.
    static StartError repeatedInPackageJSON(QString key) {
        return StartError(Kind::repeatedInPackageJSON, std::move(key), PackageManager::npm);
    }

    Kind kind() const { return kind_; }
    // The script name of `alreadyRunning` and the name kinds, the message of
    // `noPackageManager`, the repeated key of `repeatedInPackageJSON`; else empty.
    const QString& text() const { return text_; }
    // The manager of `missingTool` and `nameManagerCantRun`.
    PackageManager manager() const { return manager_; }

    QString message() const;

    friend bool operator==(const StartError&, const StartError&) = default;

private:
    StartError(Kind kind, QString text, PackageManager manager)
        : kind_(kind)
        , text_(std::move(text))
        , manager_(manager) {}

    Kind kind_;
    QString text_;
    PackageManager manager_;
};

} // namespace ploverkit
