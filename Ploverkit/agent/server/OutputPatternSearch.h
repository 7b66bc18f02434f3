#pragma once

#include "Ploverkit/agent/server/ScriptAnnouncements.h"
#include "Ploverkit/runs/session/ProcessOutputLog.h"

#include <QRegularExpression>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ploverkit {

// Looks for an agent's `until` pattern in a run's output as it grows: a case-insensitive
// regular expression, or the pattern as plain text (ignoring case) when it is no valid
// expression.
//
// A search never holds the main thread for long, whatever the pattern: every match attempt
// runs under a match limit (an attempt that reaches it counts as no match at that place),
// the text is searched in windows whose size follows the time each one took, and one call
// spends about `budget` before it returns "not found yet", resuming where it stopped on the
// next call. Text that can no longer start a match is not searched again. The lines with
// which package managers announce the scripts they start are not searched at all.
class OutputPatternSearch {
public:
    // No search for an absent or empty pattern. The lines of `announcements` are not
    // searched.
    static std::optional<OutputPatternSearch>
    make(const std::optional<std::string>& until,
         std::shared_ptr<const ScriptAnnouncements> announcements = nullptr);

    // Whether the pattern occurs in the log's text after the absolute `offset` (the same
    // offset on every call). May answer false while a long search is still unfinished.
    bool isFoundIn(const ProcessOutputLog& log, std::int64_t offset,
                   std::chrono::milliseconds budget = kDefaultBudget);

    bool isPlainText() const { return isPlainText_; }

    static constexpr std::chrono::milliseconds kDefaultBudget{20};
    // The most backtracking steps one match attempt may take.
    static constexpr int kMatchLimit = 1'000'000;

private:
    OutputPatternSearch(const QString& pattern,
                        std::shared_ptr<const ScriptAnnouncements> announcements);

    enum class Outcome { found, notFound, unfinished };

    Outcome searchExpression(const QString& subject, qsizetype& resume,
                             std::chrono::nanoseconds budget);
    bool matchesNowAt(const QString& subject, qsizetype start) const;

    std::shared_ptr<const ScriptAnnouncements> announcements_;
    QRegularExpression expression_;
    QString plainText_;
    bool isPlainText_ = false;

    // The absolute offset of the first place that may still start a match.
    std::int64_t resumeAt_ = -1;
    // The log's end when the last search finished; -1 while a search is unfinished.
    std::int64_t searchedUpTo_ = -1;
    // Characters of text per match call; adapts to how long calls take.
    qsizetype window_ = kFirstWindow;

    static constexpr qsizetype kFirstWindow = 256;
};

} // namespace ploverkit
