#pragma once

#include "Ploverkit/base/ShownQuestion.h"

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

// Asks without a nested event loop, so runs and other agents go on while the question is
// up; `answer` is called once on the main thread with true when the user confirmed. What it
// gives back withdraws the question or brings it to the front again.
ShownQuestion askWithoutBlocking(const AlertQuestion& question, std::function<void(bool)> answer);

} // namespace ploverkit
