#include "Ploverkit/model/AgentsSection.h"

#include <QStringDecoder>
#include <QStringList>
#include <QStringView>
#include <limits>

namespace ploverkit {

namespace {

// The first section of a text: where its begin marker starts and where its end marker ends
// (in bytes of the UTF-8 text), and whether its version is older than this one.
struct SectionPlace {
    qsizetype begin = 0;
    std::optional<qsizetype> end; // None when no end marker follows the begin marker.
    bool outdated = false;
};

// A version is outdated when none is written or it is below the current one. Digits that
// are not ASCII, or too many to fit 64 bits, count as a newer version.
bool isOutdatedVersion(bool versionWritten, QStringView digits) {
    if (!versionWritten)
        return true;
    qint64 version = 0;
    for (const QChar digit : digits) {
        if (digit < u'0' || digit > u'9')
            return false;
        const int value = digit.unicode() - u'0';
        if (version > (std::numeric_limits<qint64>::max() - value) / 10)
            return false;
        version = version * 10 + value;
    }
    return version < agentsSectionVersion;
}

qsizetype utf8Length(QStringView text) {
    return text.toUtf8().size();
}

std::optional<SectionPlace> findSection(const QByteArray& bytes) {
    // Decoded with a leading byte-order mark kept, so that offsets map back to the bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(bytes);
    const QRegularExpressionMatch begin = agentsSectionPattern().match(text);
    if (!begin.hasMatch()) // Also when the match gives up on a pathological text.
        return std::nullopt;

    SectionPlace place;
    const QStringView view(text);
    place.begin = utf8Length(view.first(begin.capturedStart()));
    place.outdated = isOutdatedVersion(begin.hasCaptured(1), begin.capturedView(1));
    const qsizetype endMarker = text.indexOf(agentsSectionEndMarker, begin.capturedEnd());
    if (endMarker >= 0)
        place.end = utf8Length(view.first(endMarker + agentsSectionEndMarker.size()));
    return place;
}

// A carriage return followed by a line feed is one character, which is not a line feed.
bool endsWithLineFeed(const QByteArray& text) {
    const qsizetype size = text.size();
    return size >= 1 && text[size - 1] == '\n' && !(size >= 2 && text[size - 2] == '\r');
}

bool endsWithTwoLineFeeds(const QByteArray& text) {
    const qsizetype size = text.size();
    return size >= 2 && text[size - 1] == '\n' && text[size - 2] == '\n' &&
           !(size >= 3 && text[size - 3] == '\r');
}

} // namespace

const QString& agentsSectionBeginMarker() {
    static const QString marker =
        QStringLiteral("<!-- ploverkit:begin version=%1 -->").arg(agentsSectionVersion);
    return marker;
}

const QRegularExpression& agentsSectionPattern() {
    // Unicode properties make \s and \d match what other regular-expression engines match
    // there, so a marker written by another tool is recognised the same way.
    static const QRegularExpression pattern(
        QStringLiteral(R"(<!--\s*ploverkit:begin(?:\s+version=(\d+))?\s*-->)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

QByteArray agentsSectionText(const QString& commandLinePath) {
    const QString path = commandLinePath;
    const QStringList lines = {
        agentsSectionBeginMarker(),
        QStringLiteral("## Ploverkit"),
        QString(),
        QStringLiteral("The user prefers to run package scripts with Ploverkit, a native desktop "
                       "app that reads `package.json`, starts and stops npm, pnpm, Yarn, and Bun "
                       "scripts, and keeps their status and output visible. Put repeatable "
                       "project commands in `package.json` scripts when practical."),
        QString(),
        QStringLiteral("Start dev servers, watchers, builds and tests in Ploverkit rather than "
                       "in your own shell, so the user can see and stop them. Use Ploverkit's "
                       "MCP tools if you have them. Otherwise, run its command line from the "
                       "project folder:"),
        QString(),
        QStringLiteral("- `") + path +
            QStringLiteral(" status` lists the scripts and whether each is running, finished, "
                           "failed, or waiting for input."),
        QStringLiteral("- `") + path +
            QStringLiteral(" run dev --until \"localhost\"` starts `dev` and waits up to 10 "
                           "seconds, or until its output matches. `--wait 300` waits longer, as "
                           "for a build or tests."),
        QStringLiteral("- `") + path +
            QStringLiteral(" output dev` shows its latest output; `stop`, `restart` and `wait` "
                           "work the same way."),
        QStringLiteral("- `") + path +
            QStringLiteral(" input dev y` types an answer into a script waiting for input."),
        QString(),
        QStringLiteral("If the user has turned off agent control in Ploverkit, tell them which "
                       "script to run instead."),
        QString(agentsSectionEndMarker),
    };
    return lines.join(u'\n').toUtf8();
}

AgentsSectionStatus agentsSectionStatusOfText(const QByteArray& text) {
    const std::optional<SectionPlace> place = findSection(text);
    if (!place)
        return AgentsSectionStatus::missing;
    // A section without an end marker is left alone by the writer, so it counts as current.
    if (!place->end || !place->outdated)
        return AgentsSectionStatus::current;
    return AgentsSectionStatus::outdated;
}

std::optional<QByteArray> agentsFileContentWithSection(const QByteArray& text,
                                                       const QByteArray& sectionText) {
    if (const std::optional<SectionPlace> place = findSection(text)) {
        if (!place->end || !place->outdated)
            return std::nullopt;
        QByteArray updated = text;
        updated.replace(place->begin, *place->end - place->begin, sectionText);
        return updated;
    }

    // Appended after one empty line that separates it from what the file already holds.
    QByteArray updated = text;
    if (!updated.isEmpty()) {
        if (!endsWithLineFeed(updated))
            updated.append('\n');
        if (!endsWithTwoLineFeeds(updated))
            updated.append('\n');
    }
    updated.append(sectionText);
    updated.append('\n');
    return updated;
}

} // namespace ploverkit
