// Reads a generated 20 MB package.json-shaped document with the order-keeping reader and
// with nlohmann::json, side by side, and prints both speeds and their ratio.
#include "Ploverkit/projects/OrderedJSONParser.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

// The document grows until it holds at least this many bytes (20,000,000). Each section's loop
// checks the size before it appends, so the finished document ends up slightly larger by one entry
// and the closing text.
constexpr std::size_t kTargetSize = 20 * 1000 * 1000;
// Each parser runs this many times and only its fastest round counts, so one slow moment of the
// machine does not set the rate.
constexpr int kRounds = 7;

// Three sections each fill up to a fraction of the target. The scripts fill to 70 % (14 MB), the
// dependencies to 95 % (19 MB), and the files array to the full 20 MB.
std::string makeDocument() {
    std::string document = "{\n  \"name\": \"bench-app\",\n  \"version\": \"1.0.0\",\n"
                           "  \"packageManager\": \"pnpm@8.15.0\",\n  \"scripts\": {\n";
    for (std::size_t index = 0; document.size() < kTargetSize * 7 / 10; ++index) {
        const std::string number = std::to_string(index);
        document += "    \"task:" + number +
                    ":build\": \"cross-env NODE_ENV=production "
                    "node --max-old-space-size=4096 ./scripts/build.js --entry src/pages/page" +
                    number + "/index.tsx --out \\\"dist/page " + number +
                    "\\\" --banner \\\"/* caf\\u00e9 \\ud83d\\ude00 \xE2\x9C\x93 */\\\" && echo "
                    "done\\n && rm -rf .cache\\\\tmp\\t" +
                    std::string(64, 'x') + "\",\n";
    }
    // This entry has no trailing comma, which closes the object after the ",\n" every loop entry
    // ends with.
    document += "    \"last\": \"true\"\n  },\n  \"dependencies\": {\n";
    // The versions cycle through small numbers. For index 45, 45 % 20 = 5 and 45 % 7 = 3, which
    // gives "^5.3.0".
    for (std::size_t index = 0; document.size() < kTargetSize * 95 / 100; ++index)
        document += "    \"@scope/package-" + std::to_string(index) + "\": \"^" +
                    std::to_string(index % 20) + "." + std::to_string(index % 7) + ".0\",\n";
    document += "    \"last\": \"1.0.0\"\n  },\n  \"files\": [";
    // The ", " separator comes only from the second element on. Sizes test fractions with
    // exponents: index 2 gives 74.5e-1.
    for (std::size_t index = 0; document.size() < kTargetSize; ++index)
        document += (index ? ", " : "") + std::string("{\"path\": \"lib/") + std::to_string(index) +
                    ".js\", \"size\": " + std::to_string(index * 37) +
                    ".5e-1, \"ok\": true, \"extra\": null}";
    document += "]\n}\n";
    return document;
}

// The lambda's result is not returned, so callers record success through captured flags. The
// starting value of 1e9 s is always beaten by the first round.
template <typename Parse> double bestSeconds(Parse parse) {
    double best = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        parse();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

} // namespace

int main() {
    const std::string document = makeDocument();
    const double megabytes = static_cast<double>(document.size()) / 1e6;

    bool oursOk = true;
    // The parsed value is destroyed inside the lambda, so its teardown counts in the time. Success
    // is and-ed over every round, so a single rejection fails the benchmark.
    const double ours = bestSeconds([&] {
        const auto result = ploverkit::OrderedJSONParser::parseDocument(document);
        oursOk = oursOk && result.hasValue();
    });
    bool nlohmannOk = true;
    const double theirs = bestSeconds([&] {
        // With no callback and exceptions turned off, a parse error yields a discarded value
        // instead of throwing.
        const auto value = nlohmann::json::parse(document, nullptr, false);
        nlohmannOk = nlohmannOk && !value.is_discarded();
    });
    if (!oursOk || !nlohmannOk) {
        std::fprintf(
            stderr,
            "benchmark failed: the generated document was rejected (ours %d, nlohmann %d)\n",
            oursOk, nlohmannOk);
        return 1;
    }

    // For example, 20 MB in a best round of 0.1 s gives 200 MB/s. A ratio above 1 means the
    // order-keeping reader was faster.
    const double oursRate = megabytes / ours;
    const double theirRate = megabytes / theirs;
    std::printf("document: %.1f MB, best of %d rounds each\n", megabytes, kRounds);
    std::printf("OrderedJSONParser: %8.1f MB/s\n", oursRate);
    std::printf("nlohmann::json:    %8.1f MB/s\n", theirRate);
    std::printf("ratio (ours / nlohmann): %.2fx\n", oursRate / theirRate);
    return 0;
}
