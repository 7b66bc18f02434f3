#include "AgentServerTestSupport.h"
#include "Ploverkit/agent/transport/AgentClient.h"
#include "Ploverkit/agent/wire/AgentJSON.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

constexpr int clientCount = 200;
constexpr int requestsPerClient = 50;

struct LoadTally {
    std::atomic<int> good{0};
    std::atomic<int> refused{0};
    std::atomic<int> failures{0};
    std::atomic<int> finishedClients{0};
    std::mutex mutex;
    std::string firstFailure;

    void fail(const std::string& what) {
        if (failures++ == 0) {
            std::lock_guard lock(mutex);
            firstFailure = what;
        }
    }
};

void expectRefusal(LoadTally& tally, const std::optional<std::string>& answer,
                   const std::string& error) {
    const auto decoded = answer ? sharedAgentDecoder().decode<AgentResponse>(*answer)
                                : sharedAgentDecoder().decode<AgentResponse>("");
    if (decoded && !decoded->ok && decoded->error == error)
        ++tally.refused;
    else
        tally.fail("expected “" + error + "”, got " + answer.value_or("nothing"));
}

// One client: a mix of good, malformed, oversized, half-sent and abandoned requests. Each
// client sends one oversized and one half-sent request; the half-sent one holds it for the
// whole receive time-out.
void runClient(const std::string& path, int client, LoadTally& tally) {
    for (int index = 0; index < requestsPerClient; ++index) {
        const int kind = (client + index) % 25;
        const std::string name = std::to_string(client) + "-" + std::to_string(index);
        if (kind < 17) {
            AgentRequest request;
            request.script = name;
            const auto response = sendAgentRequest(request, path);
            if (response && response->ok && response->note == name)
                ++tally.good;
            else
                tally.fail("good request " + name + ": " +
                           (response ? response->note.value_or("?") : response.error().message()));
        } else if (kind < 19) {
            expectRefusal(tally, rawExchange(path, "{\"command\":\"RUN\"}\n"),
                          std::string(didNotUnderstand) +
                              "“command” must be one of: status, open, run, stop, restart, "
                              "output, wait, input.");
        } else if (kind < 22 && (client + index) % 50 == 19) {
            expectRefusal(tally, rawExchange(path, std::string(1'100'000, 'a')),
                          std::string(didNotUnderstand) + "The message was too large.");
        } else if (kind < 22 && (client + index) % 50 == 20) {
            expectRefusal(tally, rawExchange(path, "{\"command\":"),
                          "Ploverkit didn’t receive the whole request in time.");
        } else if (kind < 22) {
            expectRefusal(tally, rawExchange(path, "hello\n"),
                          std::string(didNotUnderstand) +
                              "The message isn’t valid JSON (at byte 1).");
        } else if (kind < 24) {
            // Sends a good request and leaves before the answer.
            if (auto connection = connectAgentSocket(path))
                (void)writeAll("{\"command\":\"status\"}\n", connection->get());
        } else {
            (void)connectAgentSocket(path); // connects and closes without a byte
        }
    }
    ++tally.finishedClients;
}

} // namespace

TEST(AgentSocketServerLoad, ManyClientsAtOnceAreAllServedWithoutLeaks) {
    TemporaryFolder folder;
    const std::string path = folder.path() + "/agent.sock";
    const int descriptorsBefore = openDescriptorCount();

    AgentSocketServer::Settings settings;
    // Shorter than the default, so the half-sent requests end sooner, yet with the slack of
    // a loaded machine and of the thread sanitizer: a good request, or a 1.1 MB oversized
    // one, from a client thread the machine schedules late must still arrive whole in time.
    settings.receiveTimeoutSeconds = 20;
    auto server = std::make_unique<AgentSocketServer>(
        path,
        [](const AgentRequest& request, AgentResponder respond) {
            AgentResponse response;
            response.ok = true;
            response.note = request.script;
            respond(std::move(response));
        },
        settings);
    ASSERT_TRUE(server->start());

    LoadTally tally;
    std::vector<std::thread> clients;
    for (int client = 0; client < clientCount; ++client)
        clients.emplace_back(runClient, path, client, std::ref(tally));
    const bool finished = waitUntil([&] { return tally.finishedClients == clientCount; }, 300'000);
    for (std::thread& client : clients)
        client.join();
    ASSERT_TRUE(finished);

    EXPECT_EQ(tally.failures, 0) << tally.firstFailure;
    EXPECT_EQ(tally.good, clientCount * requestsPerClient * 17 / 25);
    EXPECT_GT(tally.refused, 0);

    AgentRequest last;
    last.script = "after the storm";
    auto future = std::async(std::launch::async, [&] { return sendAgentRequest(last, path); });
    const auto response = awaitOnMainThread(future);
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(response->note, "after the storm");

    server->stop();
    server.reset();
    // Requests of abandoned clients may still wait on the main queue; they close on the way.
    EXPECT_TRUE(waitUntil([&] { return openDescriptorCount() == descriptorsBefore; }))
        << openDescriptorCount() << " open, " << descriptorsBefore << " before";
}
