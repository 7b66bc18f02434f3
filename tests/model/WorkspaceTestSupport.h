#pragma once

#include "Ploverkit/projects/ToolResolver.h"
#include "support/EventLoopWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <functional>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace ploverkit::test {

// Whether `pid` is gone and reaped (a zombie still answers kill 0).
inline bool processIsGone(pid_t pid) {
    return pid > 0 && ::kill(pid, 0) == -1 && errno == ESRCH;
}

inline void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}

// The JSON object a file holds, as a settings file is read back; empty when the file can't
// be read or holds no object.
inline QJsonObject jsonFileObject(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Replaces a file as editors do: a new file renamed over the old one.
inline void replaceFile(const QString& path, const QByteArray& content) {
    const QString temporary = path + QStringLiteral(".new");
    writeFile(temporary, content);
    ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData());
}

inline void writeExecutable(const QString& path, const QByteArray& content) {
    writeFile(path, content);
    ::chmod(QFile::encodeName(path).constData(), 0755);
}

// package.json text with the given scripts, in order ({"name", "command"} pairs).
inline QByteArray packageJson(std::initializer_list<std::pair<const char*, const char*>> scripts,
                              const char* extra = "") {
    QByteArray text = "{";
    text += extra;
    text += "\"scripts\": {";
    bool first = true;
    for (const auto& [name, command] : scripts) {
        if (!first)
            text += ", ";
        first = false;
        text += '"';
        text += name;
        text += "\": \"";
        text += command;
        text += '"';
    }
    text += "}}";
    return text;
}

// A temporary folder with a home, a tools folder and project folders inside it.
class TestArea {
public:
    TestArea() {
        QDir(root()).mkpath(QStringLiteral("home"));
        QDir(root()).mkpath(QStringLiteral("bin"));
        QDir(root()).mkpath(QStringLiteral("pids"));
    }

    QString root() const { return dir_.path(); }
    QString home() const { return root() + QStringLiteral("/home"); }
    QString bin() const { return root() + QStringLiteral("/bin"); }
    // Where the fake package manager notes the pid of each run, one file per script name.
    QString pids() const { return root() + QStringLiteral("/pids"); }

    // Installs a fake package manager named `name` in bin(). Its "run NAME" notes its pid
    // and then, by the script's name: "ok" prints and succeeds, "fail…" exits 3, "ask"
    // asks a y/n question and succeeds once answered, "tree" waits for a child of its own
    // (noted as "tree-child"), anything else sleeps for a minute.
    void installFakeManager(const QString& name = QStringLiteral("npm")) const {
        writeExecutable(bin() + u'/' + name, "#!/bin/sh\n"
                                             "echo $$ > \"$PLOVERKIT_TEST_PIDS/$2\"\n"
                                             "case \"$2\" in\n"
                                             "  ok) echo done ;;\n"
                                             "  fail*) exit 3 ;;\n"
                                             "  ask) printf 'Continue? (y/n) '; read answer ;;\n"
                                             "  tree) sleep 60 & echo $! > "
                                             "\"$PLOVERKIT_TEST_PIDS/tree-child\"; wait ;;\n"
                                             "  *) exec sleep 60 ;;\n"
                                             "esac\n");
    }

    // The pid the fake manager noted for `script`, or 0.
    pid_t pidOf(const QString& script) const {
        QFile file(pids() + u'/' + script);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return pid_t(file.readAll().trimmed().toInt());
    }

    // Creates the project folder `name` with `packageJsonText` (none when empty).
    QString project(const QString& name, const QByteArray& packageJsonText) const {
        const QString folder = root() + u'/' + name;
        QDir().mkpath(folder);
        if (!packageJsonText.isEmpty())
            writeFile(folder + QStringLiteral("/package.json"), packageJsonText);
        return folder;
    }

    // A resolver whose tools come from bin() only (plus the system folders).
    ToolResolver resolver() const {
        return ToolResolver({{QStringLiteral("PATH"), bin()},
                             {QStringLiteral("HOME"), home()},
                             {QStringLiteral("SHELL"), QStringLiteral("/bin/sh")},
                             {QStringLiteral("PLOVERKIT_TEST_PIDS"), pids()}},
                            home(), std::nullopt);
    }

private:
    QTemporaryDir dir_;
};

} // namespace ploverkit::test
