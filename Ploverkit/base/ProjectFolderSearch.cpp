#include "Ploverkit/base/ProjectFolderSearch.h"

#include "Ploverkit/base/FolderIdentity.h"
#include "Ploverkit/base/HomeFolder.h"
#include "Ploverkit/base/ProgramText.h"

#include <sys/stat.h>

namespace ploverkit {

namespace {

// One folder a walk compares others with: equal paths once standardized, or the same file on
// disk. Paths that resolve to one folder through links have one identity, so this is the
// same test as isSameFolder, with this folder examined once instead of at every step.
class FolderToMatch {
public:
    explicit FolderToMatch(const std::string& folder)
        : path_(absolutePath(folder))
        , identity_(fileIdentity(path_)) {}

    bool matches(const std::string& standardized,
                 const std::optional<FileIdentity>& identity) const {
        return standardized == path_ || (identity && identity_ && *identity == *identity_);
    }

private:
    std::string path_;
    std::optional<FileIdentity> identity_;
};

// Walks from an absolute, standardized folder up to "/", one folder at a time. The folder is
// cut in place and a file name is added and taken off again at the end, so a step costs
// only the length of the component it removes.
class UpwardWalk {
public:
    explicit UpwardWalk(std::string start)
        : folder_(std::move(start))
        , identity_(fileIdentity(folder_)) {}

    const std::string& folder() const { return folder_; }
    const std::optional<FileIdentity>& identity() const { return identity_; }

    bool holds(const char* name) {
        const std::size_t length = folder_.size();
        if (folder_ != "/")
            folder_ += '/';
        folder_ += name;
        struct stat status {};
        const bool found = ::stat(folder_.c_str(), &status) == 0;
        folder_.resize(length);
        return found;
    }

    // Moves to the parent folder; false at "/".
    bool up() {
        if (folder_ == "/")
            return false;
        const std::size_t slash = folder_.rfind('/');
        if (slash == std::string::npos)
            return false;
        folder_.resize(slash == 0 ? 1 : slash);
        identity_ = fileIdentity(folder_);
        return true;
    }

private:
    std::string folder_;
    std::optional<FileIdentity> identity_;
};

std::optional<ProjectPathProblem> problemOf(const std::string& path) {
    if (!passesToProgramsWhole(path))
        return ProjectPathProblem::holdsNul;
    if (path.size() > kLongestPath)
        return ProjectPathProblem::tooLong;
    return std::nullopt;
}

std::optional<std::string> findProjectFolderFrom(const std::string& start,
                                                 const std::string& home) {
    const std::optional<FolderToMatch> stop =
        home.empty() ? std::nullopt : std::optional(FolderToMatch(home));
    UpwardWalk walk(start);
    for (;;) {
        if (walk.holds("package.json"))
            return walk.folder();
        if (stop && stop->matches(walk.folder(), walk.identity()))
            return std::nullopt;
        if (!walk.up())
            return std::nullopt;
    }
}

// The first of `open`, in order, that matches the walk's folder.
std::optional<std::size_t> openFolderAt(const std::vector<FolderToMatch>& open,
                                        const UpwardWalk& walk) {
    for (std::size_t i = 0; i < open.size(); ++i) {
        if (open[i].matches(walk.folder(), walk.identity()))
            return i;
    }
    return std::nullopt;
}

// The open folder nearest above `start`, not looking at `stop` or above it.
std::optional<std::size_t> openFolderContaining(const std::string& start,
                                                const std::vector<FolderToMatch>& open,
                                                const std::optional<FolderToMatch>& stop) {
    if (open.empty())
        return std::nullopt;
    UpwardWalk walk(start);
    for (;;) {
        if (stop && stop->matches(walk.folder(), walk.identity()))
            return std::nullopt;
        if (const auto found = openFolderAt(open, walk))
            return found;
        if (!walk.up())
            return std::nullopt;
    }
}

} // namespace

std::string projectSearchStart(const std::string& path, const std::string& home) {
    const std::string folder = absolutePath(expandTilde(path, home));
    if (struct stat status{}; ::stat(folder.c_str(), &status) == 0 && !S_ISDIR(status.st_mode))
        return parentFolder(folder).value_or(folder);
    return folder;
}

std::optional<std::string> findProjectFolder(const std::string& path, const std::string& home) {
    if (problemOf(path))
        return std::nullopt;
    return findProjectFolderFrom(projectSearchStart(path, home), home);
}

std::optional<std::string> findProjectFolder(const std::string& path) {
    return findProjectFolder(path, homeFolder());
}

Expected<ProjectPathMatch, ProjectPathProblem>
matchProjectPath(const std::string& path, const std::string& home,
                 const std::vector<std::string>& openFolders) {
    if (const auto problem = problemOf(path))
        return unexpected(*problem);
    // A short relative path can still grow too long once the current folder is put before it.
    const std::string start = projectSearchStart(path, home);
    if (start.size() > kLongestPath)
        return unexpected(ProjectPathProblem::tooLong);

    std::vector<FolderToMatch> open;
    open.reserve(openFolders.size());
    for (const auto& folder : openFolders)
        open.emplace_back(folder);

    ProjectPathMatch match;
    if (auto found = findProjectFolderFrom(start, home)) {
        const FolderToMatch stop(*found);
        match.openFolder = openFolderContaining(start, open, stop);
        if (!match.openFolder) {
            const UpwardWalk at(*found);
            match.openFolder = openFolderAt(open, at);
        }
        if (!match.openFolder)
            match.folder = std::move(found);
        return match;
    }
    match.openFolder = openFolderContaining(start, open, std::nullopt);
    return match;
}

} // namespace ploverkit
