// An update of the installed application from end to end, under an X server of the test's
// own. The real executable is installed into a prefix with a copy of the application library
// that trusts the key and the authority the build made for the tests; a feed and a newer
// release, signed as a release is signed, are served over HTTPS on the loopback. The check at
// launch offers the update, the person installs it, watches the download in the update
// window and lets the install stop the running script, and the same process comes back as
// the new version, answering on the socket.
#include "AppUnderTest.h"
#include "Ploverkit/base/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace ploverkit::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const fs::path kCredentials = PLOVERKIT_UPDATE_CREDENTIALS;
const std::string kNextVersion = PLOVERKIT_NEXT_VERSION;

const std::string kBusy = R"({
  "name": "busy",
  "scripts": {
    "busy": "echo ready; while :; do sleep 0.1; done"
  }
})";

const std::vector<std::string> kToolEnvironment = {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8"};

// The files an install puts under its prefix, relative to it.
std::vector<fs::path> installedFiles(const fs::path& prefix) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(prefix))
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), prefix));
    return files;
}

fs::path findFile(const fs::path& prefix, const std::string& name) {
    for (const auto& file : installedFiles(prefix))
        if (file.filename() == name)
            return file;
    return {};
}

void replaceFile(const fs::path& source, const fs::path& target) {
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    fs::permissions(target, fs::perms(0755));
}

// `openssl s_server` answering each GET request with a file of its folder that holds the
// whole HTTP response, over TLS with the certificate the build made for 127.0.0.1.
class LoopbackHttpsServer {
public:
    explicit LoopbackHttpsServer(fs::path folder)
        : folder_(std::move(folder))
        , server_({"/usr/bin/openssl", "s_server", "-accept", "127.0.0.1:0", "-HTTP", "-cert",
                   (kCredentials / "server.crt").string(), "-key",
                   (kCredentials / "server.key").string()},
                  kToolEnvironment, folder_.string()) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (server_.isStarted() && std::chrono::steady_clock::now() < deadline) {
            const std::string output = server_.result().standardOutput;
            const std::string accepting = "ACCEPT 127.0.0.1:";
            const auto at = output.find(accepting);
            const auto end = output.find('\n', at);
            if (at != std::string::npos && end != std::string::npos) {
                port_ = output.substr(at + accepting.size(), end - at - accepting.size());
                return;
            }
            std::this_thread::sleep_for(50ms);
        }
    }

    bool isListening() const { return !port_.empty(); }
    std::string address(const std::string& name) const {
        return "https://127.0.0.1:" + port_ + "/" + name;
    }
    // The whole response that serves `body`, with its length declared.
    static std::string response(const std::string& body) {
        return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }
    // Serves `body` at address(name).
    void serve(const std::string& name, const std::string& body) const {
        std::ofstream(folder_ / name, std::ios::binary) << response(body);
    }
    // The file the server reads to answer for address(name).
    fs::path fileFor(const std::string& name) const { return folder_ / name; }
    // What the server printed: the files it served and any failed request.
    std::string log() const {
        const auto result = server_.result();
        return result.standardOutput + result.standardError;
    }

private:
    fs::path folder_;
    ChildCommand server_;
    std::string port_;
};

// A response the test hands over piece by piece: the server reads it from a named pipe, so
// the client has received only what the test has written so far.
class HeldResponse {
public:
    HeldResponse(const fs::path& pipe, std::string response)
        : pipe_(pipe)
        , response_(std::move(response)) {
        ::mkfifo(pipe.c_str(), 0600);
    }

    // Whether the server has opened the response, that is, the request has come. Asked
    // again until it has.
    bool isRequested() {
        if (!writer_) {
            writer_ = ploverkit::UniqueFd(::open(pipe_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
            if (writer_)
                ::fcntl(writer_.get(), F_SETFL, 0);
        }
        return bool(writer_);
    }
    // Hands over the response's first `bytes` bytes (of those not handed over yet).
    bool sendUpTo(std::size_t bytes) {
        bytes = std::min(bytes, response_.size());
        while (sent_ < bytes) {
            const ssize_t written = ::write(writer_.get(), response_.data() + sent_, bytes - sent_);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            sent_ += std::size_t(written);
        }
        return true;
    }
    // Hands over the rest and ends the response.
    bool finish() {
        const bool whole = sendUpTo(response_.size());
        writer_.reset();
        return whole;
    }
    std::size_t size() const { return response_.size(); }

private:
    fs::path pipe_;
    std::string response_;
    ploverkit::UniqueFd writer_;
    std::size_t sent_ = 0;
};

// Where each of the descriptors of `pid` leads.
std::vector<std::string> descriptorTargets(pid_t pid) {
    std::vector<std::string> targets;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
        targets.push_back(fs::read_symlink(entry.path(), error).string());
    return targets;
}

// Every process whose parent is `parent`, zombies included.
std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> children;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // Field 4 of stat, after the name in parentheses (which may itself hold any byte).
        const std::string stat = fileText(entry.path() / "stat");
        const auto nameEnd = stat.rfind(')');
        if (nameEnd == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(nameEnd + 1));
        std::string state;
        pid_t parentOfEntry = 0;
        rest >> state >> parentOfEntry;
        if (parentOfEntry == parent)
            children.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return children;
}

// The inode of the file `path` names, following links (so /proc/<pid>/exe gives the file
// the process runs from).
ino_t inodeOf(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

class SelfUpdateEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(app.isReady()) << "Xvfb did not start";
        ASSERT_TRUE(app.startWindowManager()) << "openbox did not take over the display";
        ASSERT_FALSE(work.path().empty());
        ASSERT_TRUE(fs::exists(kCredentials / "signing-key.pem")) << kCredentials;
        ASSERT_NO_FATAL_FAILURE(installWithTestKey());
        ASSERT_NO_FATAL_FAILURE(makeRelease());
        server = std::make_unique<LoopbackHttpsServer>(served);
        ASSERT_TRUE(server->isListening()) << "openssl s_server did not start";
        publishFeed();
    }

    // The build installed as `cmake --install` installs it, with the application library
    // that trusts the tests' key and authority in place of the build's.
    void installWithTestKey() {
        const fs::path buildFolder = fs::path(kExecutable).parent_path().parent_path();
        const auto installed = runChildCommand({"/usr/bin/env", "cmake", "--install",
                                                buildFolder.string(), "--prefix", prefix.string()},
                                               currentEnvironment(), work.path(), 600s);
        ASSERT_EQ(installed.status, 0) << installed.standardOutput << installed.standardError;
        library = findFile(prefix, "libploverkit_app.so");
        ASSERT_FALSE(library.empty()) << "no application library was installed";
        replaceFile(PLOVERKIT_UPDATE_TEST_LIBRARY, prefix / library);
    }

    // The newer release: the same install with the executable and library of the next
    // version, packed and signed as a release is.
    void makeRelease() {
        const fs::path stage = fs::path(work.path()) / "stage";
        fs::copy(prefix, stage, fs::copy_options::recursive);
        replaceFile(PLOVERKIT_NEXT_EXECUTABLE, stage / "bin/ploverkit");
        replaceFile(PLOVERKIT_NEXT_LIBRARY, stage / library);
        for (const auto& file : installedFiles(stage))
            release[file] = fileText(stage / file);
        fs::create_directory(served);
        const auto packed =
            runChildCommand({"/bin/tar", "-C", stage.string(), "-czf", archive.string(), "."},
                            kToolEnvironment, work.path(), 600s);
        ASSERT_EQ(packed.status, 0) << packed.standardError;
        const auto signature = runChildCommand(
            {"/bin/sh", "-c", "openssl pkeyutl -sign -inkey \"$1\" -rawin -in \"$2\" | base64 -w0",
             "sign", (kCredentials / "signing-key.pem").string(), archive.string()},
            kToolEnvironment, work.path(), 600s);
        ASSERT_EQ(signature.status, 0) << signature.standardError;
        ASSERT_EQ(signature.standardOutput.size(), 88u) << signature.standardOutput;
        archiveSignature = signature.standardOutput;
    }

    // The feed offers the release; the preferences name the feed.
    void publishFeed() {
        const std::string archiveBytes = fileText(archive);
        heldArchive = std::make_unique<HeldResponse>(server->fileFor("ploverkit.tar.gz"),
                                                     LoopbackHttpsServer::response(archiveBytes));
        server->serve("feed.json", R"({"version": ")" + kNextVersion + R"(", "url": ")" +
                                       server->address("ploverkit.tar.gz") + R"(", "size": )" +
                                       std::to_string(archiveBytes.size()) + R"(, "signature": ")" +
                                       archiveSignature + "\"}\n");
        const fs::path preferences = fs::path(app.root()) / "config/Ploverkit/preferences.json";
        fs::create_directories(preferences.parent_path());
        std::ofstream(preferences)
            << R"({"PloverkitUpdateFeedURL": ")" << server->address("feed.json") << "\"}\n";
    }

    // Whether `pid` runs from the installed executable and library as they are now, rather
    // than from files an update has since replaced.
    bool runsInstalledFiles(pid_t pid) const {
        const std::string process = "/proc/" + std::to_string(pid);
        const std::string maps = fileText(process + "/maps");
        const std::string libraryPath = (prefix / library).string();
        return inodeOf(process + "/exe") == inodeOf((prefix / "bin/ploverkit").string()) &&
               maps.find(libraryPath + "\n") != std::string::npos;
    }

    TemporaryFolder work;
    const fs::path prefix = fs::path(work.path()) / "prefix";
    const fs::path served = fs::path(work.path()) / "served";
    const fs::path archive = fs::path(work.path()) / "ploverkit.tar.gz";
    AppUnderTest app{(prefix / "bin/ploverkit").string()};
    std::unique_ptr<LoopbackHttpsServer> server;
    // The release's archive, handed over as the test says.
    std::unique_ptr<HeldResponse> heldArchive;
    fs::path library;
    std::map<fs::path, std::string> release;
    std::string archiveSignature;
};

} // namespace

TEST_F(SelfUpdateEndToEnd, TheInstalledAppInstallsTheUpdateStopsItsRunAndComesBackAsTheNewVersion) {
    const std::string folder = app.makeProject("busy", kBusy);
    auto command = app.start({"run", "busy", "--until", "ready", "--wait", "60"}, folder);
    // The check at launch (none has been made yet) offers the release. Its window is waited
    // for first, so that it can't take the keyboard while the open question is answered.
    ASSERT_TRUE(app.waitForWindowTitled("Software Update", 120s))
        << "no update was offered; the server says:\n"
        << server->log();
    ASSERT_TRUE(app.answerOpenQuestion("Return"));
    ASSERT_TRUE(command->waitFor(120s));
    ASSERT_EQ(command->result().status, 0) << command->result().standardError;
    const auto application = app.applicationPid();
    ASSERT_TRUE(application);
    ASSERT_GT(app.processesInFolders().size(), 1u) << "the run is not running";
    // The project's shell too, which the quit before the relaunch hangs up.
    ASSERT_TRUE(app.waitForMainWindow(true, 60s));
    const auto window = app.mainWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(app.projectShells().empty());
    // Typed again while no shell has come: a loaded application may not have taken the
    // keyboard yet, and only the shell's process matters here. The run's own `sleep`
    // comes and goes, so the shell is told by its command, never by a count.
    const auto shellDeadline = std::chrono::steady_clock::now() + 180s;
    auto typeAgainAt = std::chrono::steady_clock::now();
    while (app.projectShells().empty() && std::chrono::steady_clock::now() < shellDeadline) {
        if (std::chrono::steady_clock::now() >= typeAgainAt) {
            app.typeKeys(*window, "ctrl+grave");
            typeAgainAt = std::chrono::steady_clock::now() + 20s;
        }
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(app.projectShells().empty()) << "Ctrl+` started no shell";

    // Install is the default button. Pressed again only while the release isn't asked for
    // long after: the key may have come before the window had the keyboard.
    const auto update = app.windowTitled("Software Update");
    ASSERT_TRUE(update);
    const auto requestDeadline = std::chrono::steady_clock::now() + 180s;
    auto pressAgainAt = std::chrono::steady_clock::now();
    while (!heldArchive->isRequested() && std::chrono::steady_clock::now() < requestDeadline) {
        if (std::chrono::steady_clock::now() >= pressAgainAt) {
            app.typeKeys(*update, "Return");
            pressAgainAt = std::chrono::steady_clock::now() + 20s;
        }
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(heldArchive->isRequested()) << "Install asked for no release";
    // Halfway through the download the window is still up, showing how far it has come.
    ASSERT_TRUE(heldArchive->sendUpTo(heldArchive->size() / 2));
    EXPECT_EQ(app.windowTitled("Software Update"), update)
        << "the update window closed while the download went on";
    app.saveScreenshot("update-downloading.png");
    ASSERT_TRUE(heldArchive->finish());
    // Once the download has ended, the window gives way to what follows: the run is still
    // active, so the install asks first, and "Stop Scripts and Install" is the default answer.
    const auto closeDeadline = std::chrono::steady_clock::now() + 120s;
    while (app.windowTitled("Software Update") && std::chrono::steady_clock::now() < closeDeadline)
        std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(app.windowTitled("Software Update")) << "the update window stayed";
    ASSERT_TRUE(app.answerOpenQuestion("Return")) << "the install did not ask to stop the run";

    // The same process (the updated executable takes it over) answers again, from the new
    // files, and the run's processes are gone.
    ExecutableResult status;
    std::vector<pid_t> left;
    const auto deadline = std::chrono::steady_clock::now() + 180s;
    bool relaunched = false;
    while (!relaunched && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(200ms);
        const auto listening = app.applicationPid();
        if (!listening || !runsInstalledFiles(*listening))
            continue;
        status = app.run({"status"}, folder);
        left = app.processesInFolders();
        relaunched = status.status == 0 && left.size() == 1;
    }
    ASSERT_TRUE(relaunched) << status.standardError << left.size() << " processes are running";
    EXPECT_EQ(left, std::vector<pid_t>{*application});
    EXPECT_EQ(status.standardOutput, "No projects are open in Ploverkit.\n");
    // Nothing of the old copy is carried over: not its run's terminal, not a second hold on
    // the socket's lock.
    const auto descriptors = descriptorTargets(*application);
    EXPECT_EQ(std::count(descriptors.begin(), descriptors.end(), "/dev/ptmx"), 0);
    EXPECT_EQ(std::count(descriptors.begin(), descriptors.end(), app.socketPath() + ".lock"), 1);
    // The old copy's children were all reaped before it handed the process over: the new
    // copy waits only for children of its own and would leave them as zombies for ever. A
    // short-lived child of the new copy's own (the desktop-settings query) ends by itself.
    const auto childrenDeadline = std::chrono::steady_clock::now() + 60s;
    while (!childrenOf(*application).empty() && std::chrono::steady_clock::now() < childrenDeadline)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(childrenOf(*application), std::vector<pid_t>{});

    for (const auto& [file, contents] : release)
        EXPECT_TRUE(fileText(prefix / file) == contents) << file << " is not the release's";
    EXPECT_EQ(installedFiles(prefix).size(), release.size()) << "the staging folder was left";
    const auto version = runChildCommand({(prefix / "bin/ploverkit").string(), "version"},
                                         kToolEnvironment, work.path(), 600s);
    EXPECT_EQ(version.standardOutput, "Ploverkit " + kNextVersion + "\n");

    // It is the one copy again: a second launch hands over to it and leaves.
    auto secondLaunch = app.start({}, folder);
    ASSERT_TRUE(secondLaunch->waitFor(120s));
    EXPECT_EQ(secondLaunch->result().status, 0) << secondLaunch->result().standardError;
}
