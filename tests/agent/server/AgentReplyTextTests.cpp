// The texts the controller builds without the model: errors, output tails, typed bytes,
// wait lengths, the open question.
#include "Ploverkit/agent/server/AgentError.h"
#include "Ploverkit/agent/server/AgentReplyText.h"
#include "Ploverkit/agent/server/OpenConfirmation.h"

#include <QString>
#include <gtest/gtest.h>

namespace ploverkit {
namespace {

// Each factory builds its text from its arguments. unknownScript joins the given scripts with ", "
// in order, or says there are none for an empty list. Errors compare by their subject, so
// notRunning("a") and notRunning("b") differ.
TEST(AgentErrorTest, MessagesNameTheirSubjects) {
    EXPECT_EQ(AgentError::openDeclined("web").message(),
              "The user chose not to open “web” in Ploverkit.");
    EXPECT_EQ(AgentError::noProject().message(),
              "No project is open in Ploverkit. Give the project’s folder.");
    EXPECT_EQ(AgentError::noProject(QString("/tmp/x")).message(),
              "There’s no package.json in /tmp/x or any folder above it.");
    EXPECT_EQ(AgentError::notOpen("/p/web").message(),
              "/p/web isn’t open in Ploverkit. Running one of its scripts asks to open it.");
    EXPECT_EQ(AgentError::unknownScript("dve", "web", {"dev", "build"}).message(),
              "web has no script named “dve”. Its scripts are: dev, build.");
    EXPECT_EQ(AgentError::unknownScript("dev", "web", {}).message(),
              "web has no script named “dev”, and no scripts at all.");
    EXPECT_EQ(AgentError::notRunning("dev").message(), "“dev” isn’t running.");
    EXPECT_EQ(AgentError::unknownKey("F13").message(),
              "Ploverkit doesn’t know the key “F13”. It knows enter, tab, space, backspace, "
              "escape, up, down, left, right, ctrl-c, ctrl-d.");
    EXPECT_EQ(AgentError::notAllowed().message(),
              "The user has turned off agent control in Ploverkit. Ask them to turn on Allow "
              "Agent Control in the Ploverkit menu, or to run the script themselves.");
    EXPECT_EQ(AgentError::missingScript().message(), "Give the name of a script in package.json.");
    EXPECT_EQ(AgentError::nothingToType().message(), "Give some text or keys to type.");
    EXPECT_EQ(AgentError::notRunning("a"), AgentError::notRunning("a"));
    EXPECT_NE(AgentError::notRunning("a"), AgentError::notRunning("b"));
}

// Each case gives the input as UTF-16, the number of lines asked for, and the UTF-8 text expected
// back.
TEST(OutputTailTest, KeepsTheLastLinesAcrossEveryLineBreak) {
    struct Case {
        const char16_t* text;
        std::int64_t lines;
        std::string expected;
    };
    const Case cases[] = {
        {u"a\nb\nc", 2, "b\nc"},
        {u"a\r\nb\rc", 2, "b\nc"}, // CR LF is one break
        {u"a\vb\fc\u0085d\u2028e\u2029f", 6, "a\nb\nc\nd\ne\nf"},
        {u"a  \nb \n\n", 3, "b\n\n"}, // trailing spaces go, empty lines stay
        {u"x\ty \n", 1, ""},
        {u"one\ntwo", 0, "two"}, // at least one line
        {u"one\ntwo", -5, "two"},
        {u"one\ntwo", 5000, "one\ntwo"},
        {u"tab\t ", 1, "tab\t"}, // only U+0020 is trimmed
    };
    // On a failure the input text is printed, since several cases differ only in their breaks.
    for (const auto& c : cases)
        EXPECT_EQ(outputTail(QString::fromUtf16(c.text), c.lines), c.expected)
            << QString::fromUtf16(c.text).toStdString();
}

TEST(OutputTailTest, CapsLinesAndBytes) {
    QString many;
    for (int i = 0; i < 3000; ++i)
        many += QString::number(i) + u'\n';
    many += QStringLiteral("end");
    const std::string tail = outputTail(many, 5000);
    EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 1999);
    EXPECT_TRUE(tail.starts_with("1001\n"));

    // 200,001 bytes: the cut falls inside the first two-byte letter.
    const QString wide = QString(100'000, QChar(0x00E9)) + u'x';
    const std::string cut = outputTail(wide, 1);
    EXPECT_TRUE(cut.starts_with("\xEF\xBF\xBD\xC3\xA9")) << "U+FFFD, then é";
    // 100,000 two-byte é letters plus "x" come to 200,001 bytes. Keeping 200,000 bytes drops one
    // byte of the first letter. Its remaining byte becomes the three-byte U+FFFD, hence 200,000 −
    // 1 + 3.
    EXPECT_EQ(cut.size(), 200'000u - 1 + 3);
}

// CR LF becomes one \r, a lone \n becomes \r, and a lone \r stays, giving "a\rb\r\rc". Key names
// match regardless of case: ENTER and Return are \r, and ctrl-C is 0x03.
TEST(InputBytesTest, TextLineBreaksBecomeCarriageReturnsAndKeysAreLookedUp) {
    AgentRequest request;
    request.command = AgentRequest::Command::input;
    request.text = "a\r\nb\n\rc";
    request.keys = std::vector<std::string>{"ENTER", "Return", "ctrl-C"};
    auto bytes = agentInputBytes(request);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, QByteArray("a\rb\r\rc\r\r\x03"));

    request.text = "";
    // The error names Hyper, the first unknown key in the list, and not Meta.
    request.keys = std::vector<std::string>{"tab", "Hyper", "Meta"};
    auto unknown = agentInputBytes(request);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), AgentError::unknownKey("Hyper"));

    // An empty text with an empty key list counts as nothing to type, the same as both being
    // absent.
    request.keys = std::vector<std::string>{};
    EXPECT_EQ(agentInputBytes(request).error(), AgentError::nothingToType());
    request.text.reset();
    request.keys.reset();
    EXPECT_EQ(agentInputBytes(request).error(), AgentError::nothingToType());
}

// A missing, infinite or NaN wait takes the default. A wait above 600 is capped at 600, a negative
// wait becomes 0, and anything in between is kept as given.
TEST(WaitLengthTest, ClampsAndRounds) {
    EXPECT_EQ(effectiveWaitSeconds(std::nullopt, 10), 10);
    EXPECT_EQ(effectiveWaitSeconds(1000, 10), 600);
    EXPECT_EQ(effectiveWaitSeconds(-3, 10), 0);
    EXPECT_EQ(effectiveWaitSeconds(std::numeric_limits<double>::infinity(), 30), 30);
    EXPECT_EQ(effectiveWaitSeconds(std::numeric_limits<double>::quiet_NaN(), 2), 2);
    EXPECT_EQ(effectiveWaitSeconds(2.5, 10), 2.5);

    // Halves round up in these cases: 1.25 becomes 1.3 and 0.05 becomes 0.1, while 0.04 falls to
    // 0.
    EXPECT_DOUBLE_EQ(roundedToTenths(1.25), 1.3);
    EXPECT_DOUBLE_EQ(roundedToTenths(0.04), 0);
    EXPECT_DOUBLE_EQ(roundedToTenths(0.05), 0.1);
    EXPECT_DOUBLE_EQ(roundedToTenths(12.349), 12.3);
}

// With no client, or an empty one, the question says "an agent". Adding a script names it and its
// command in the informative text, and the open button becomes "Open and Run".
TEST(OpenPromptTextsTest, NameTheClientAndTheScript) {
    OpenConfirmation confirmation{"/home/u/web", "web", std::nullopt, std::nullopt};
    auto texts = openPromptTexts(confirmation);
    EXPECT_EQ(texts.message, "Allow an agent to open “web”?");
    EXPECT_EQ(texts.informativeText,
              "/home/u/web\n\nOnce open, agents can run, stop, and type into scripts in this "
              "project.");
    EXPECT_EQ(texts.openButtonTitle, "Open");
    EXPECT_EQ(texts.declineButtonTitle, "Don’t Open");

    confirmation.client = "";
    EXPECT_EQ(openPromptTexts(confirmation).message, "Allow an agent to open “web”?");

    confirmation.client = "Claude Code";
    confirmation.script = ProjectScript{"dev", "vite --port 3000"};
    texts = openPromptTexts(confirmation);
    EXPECT_EQ(texts.message, "Allow Claude Code to open “web”?");
    EXPECT_EQ(texts.informativeText,
              "/home/u/web\n\nIt wants to run “dev” (vite --port 3000). Once open, agents can "
              "run, stop, and type into scripts in this project.");
    EXPECT_EQ(texts.openButtonTitle, "Open and Run");
}

} // namespace
} // namespace ploverkit
