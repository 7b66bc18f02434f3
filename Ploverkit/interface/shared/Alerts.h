#pragma once

#include <QString>
#include <functional>

namespace ploverkit {

// The text and buttons of one question to the user. The confirming button comes first and
// is the default; every other answer (the second button, Escape, closing) declines.
struct AlertQuestion {
    QString message;
    QString informativeText;
    QString confirmTitle;
    QString declineTitle;
};

// Asks and waits for the answer (a nested event loop): only for the person's own close and
// quit confirmations, whose callers stay re-entrancy safe.
bool askModally(const AlertQuestion& question);

// A question that is up, as askWithoutBlocking gives it back. Both do nothing once it has
// gone.
struct PendingQuestion {
    // Takes the question away unanswered (its answer is then false).
    std::function<void()> withdraw;
    // Brings it into sight again, in front of the other windows, as when it was asked.
    std::function<void()> present;
};

// Asks without a nested event loop, so runs and other agents go on while the question is
// up; `answer` is called once on the main thread with true when the user confirmed.
PendingQuestion askWithoutBlocking(const AlertQuestion& question, std::function<void(bool)> answer);

} // namespace ploverkit
