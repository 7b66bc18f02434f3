#include "Ploverkit/projects/ToolResolver.h"

#include "Ploverkit/base/FolderIdentity.h"
#include "Ploverkit/base/HomeFolder.h"
#include "Ploverkit/projects/ExecutableFile.h"
#include "Ploverkit/projects/LoginShellCommand.h"
#include "Ploverkit/projects/ProjectsLogging.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <array>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ploverkit {

namespace {

// Prints a line feed, the marker and PATH, so the marker starts a line of its own even
// when the profile left a partial line behind.
QString probeCommand() {
    return QStringLiteral("printf '\\n") + ToolResolver::kPathMarker +
           QStringLiteral("%s\\n' \"$PATH\"");
}

// Folders relative to the home folder, searched after both PATH sources.
constexpr std::array kHomeFolders{".bun/bin",      ".local/bin",  ".volta/bin",
                                  ".nodenv/shims", ".asdf/shims", ".local/share/mise/shims",
                                  "Library/pnpm"};
constexpr std::array kSystemFolders{"/opt/homebrew/bin",
                                    "/opt/homebrew/sbin",
                                    "/usr/local/bin",
                                    "/usr/bin",
                                    "/bin",
                                    "/usr/sbin",
                                    "/sbin"};
// Tried in order when SHELL is not set.
constexpr std::array kDefaultShells{"/bin/zsh", "/bin/bash", "/bin/sh"};

QString joinPath(const QString& folder, const QString& relative) {
    if (folder.endsWith(u'/'))
        return folder + relative;
    return folder + u'/' + relative;
}

// A folder whose name holds a colon cannot be written into a PATH: it would split into two
// other folders there, so it is left out of the search as well.
void addDirectory(QStringList& directories, const QString& folder) {
    if (folder.contains(u':') || directories.contains(folder))
        return;
    directories.append(folder);
}

void addPathList(QStringList& directories, const QString& pathList, const QString& home) {
    const QStringList pieces = pathList.split(u':', Qt::SkipEmptyParts);
    const std::string encodedHome = QFile::encodeName(home).toStdString();
    for (const QString& piece : pieces) {
        const std::string expanded =
            expandTilde(QFile::encodeName(piece).toStdString(), encodedHome);
        addDirectory(directories, QFile::decodeName(expanded.c_str()));
    }
}

bool isLineBreak(QChar character) {
    const char16_t code = character.unicode();
    return (code >= 0x0A && code <= 0x0D) || code == 0x85 || code == 0x2028 || code == 0x2029;
}

std::optional<QString> defaultShell() {
    for (const char* candidate : kDefaultShells) {
        const QString path = QString::fromLatin1(candidate);
        if (isExecutableFile(path))
            return path;
    }
    return std::nullopt;
}

} // namespace

ToolResolver::ToolResolver(QMap<QString, QString> environment, QString home,
                           std::optional<QString> loginShellPath)
    : environment_(std::move(environment))
    , home_(std::move(home))
    , loginShellPath_(std::move(loginShellPath)) {}

QStringList ToolResolver::searchDirectories() const {
    QStringList directories;
    if (loginShellPath_)
        addPathList(directories, *loginShellPath_, home_);
    if (const auto path = environment_.constFind(QStringLiteral("PATH"));
        path != environment_.cend())
        addPathList(directories, *path, home_);
    for (const char* folder : kHomeFolders)
        addDirectory(directories, joinPath(home_, QString::fromLatin1(folder)));
    for (const char* folder : kSystemFolders)
        addDirectory(directories, QString::fromLatin1(folder));
    appendVersionBinDirectories(joinPath(home_, QStringLiteral(".nvm/versions/node")),
                                QStringLiteral("bin"), directories);
    appendVersionBinDirectories(
        joinPath(home_, QStringLiteral("Library/Application Support/fnm/node-versions")),
        QStringLiteral("installation/bin"), directories);
    return directories;
}

void ToolResolver::appendVersionBinDirectories(const QString& folder, const QString& suffix,
                                               QStringList& directories) {
    // Hidden entries are left out because QDir::Hidden is not asked for; System keeps
    // dangling links, which still name a version.
    QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    // Plain text order, newest-looking last name first; deliberately not a version sort.
    std::sort(entries.begin(), entries.end(),
              [](const QString& a, const QString& b) { return a.compare(b) > 0; });
    for (const QString& entry : std::as_const(entries))
        addDirectory(directories, joinPath(joinPath(folder, entry), suffix));
}

std::optional<ResolvedTool> ToolResolver::resolve(const QString& executableName) const {
    if (executableName.isEmpty() || executableName.contains(u'/') || executableName == u"." ||
        executableName == u"..")
        return std::nullopt;
    const QStringList directories = searchDirectories();
    const auto currentFolder = ploverkit::currentFolder();
    for (const QString& folder : directories) {
        // A relative folder is anchored now, so the file tested is the file later run,
        // whatever working folder the run gets; without a current folder it names nothing.
        if (!QDir::isAbsolutePath(folder) && !currentFolder)
            continue;
        const QString candidate =
            joinPath(QDir::isAbsolutePath(folder)
                         ? folder
                         : joinPath(QFile::decodeName(currentFolder.value().c_str()), folder),
                     executableName);
        if (!isExecutableFile(candidate))
            continue;
        QMap<QString, QString> environment = environment_;
        environment.insert(QStringLiteral("PATH"), directories.join(u':'));
        environment.insert(QStringLiteral("TERM"), QStringLiteral("dumb"));
        environment.insert(QStringLiteral("NO_COLOR"), QStringLiteral("1"));
        environment.insert(QStringLiteral("FORCE_COLOR"), QStringLiteral("0"));
        return ResolvedTool{candidate, std::move(environment)};
    }
    return std::nullopt;
}

std::optional<QString> ToolResolver::probeLoginShellPath(const QMap<QString, QString>& environment,
                                                         std::chrono::milliseconds bound) {
    // A SHELL that is set but unusable is not replaced by another shell: it is what the user
    // chose, and guessing could report a PATH they never see.
    const auto shellVariable = environment.constFind(QStringLiteral("SHELL"));
    const std::optional<QString> shell = shellVariable != environment.cend()
                                             ? std::optional<QString>(*shellVariable)
                                             : defaultShell();
    if (!shell || !isExecutableFile(*shell))
        return std::nullopt;
    const std::optional<QByteArray> output =
        runLoginShellCommand(*shell, probeCommand(), environment, bound);
    if (!output) {
        qCDebug(lcProjects) << "The login shell" << *shell << "told no PATH in time.";
        return std::nullopt;
    }
    return pathFromProbeOutput(*output);
}

std::optional<QString> ToolResolver::pathFromProbeOutput(const QByteArray& output) {
    const QString text = QString::fromUtf8(output); // invalid bytes become U+FFFD
    qsizetype lineStart = 0;
    while (lineStart <= text.size()) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < text.size() && !isLineBreak(text.at(lineEnd)))
            ++lineEnd;
        const QStringView line = QStringView(text).mid(lineStart, lineEnd - lineStart);
        if (line.startsWith(kPathMarker))
            return line.mid(kPathMarker.size()).toString();
        lineStart = lineEnd + 1;
    }
    return std::nullopt;
}

} // namespace ploverkit
