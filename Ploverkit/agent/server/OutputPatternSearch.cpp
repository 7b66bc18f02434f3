#include "Ploverkit/agent/server/OutputPatternSearch.h"

#include <QElapsedTimer>
#include <QRegularExpressionMatch>
#include <QStringView>
#include <algorithm>
#include <utility>
#include <vector>

namespace ploverkit {

namespace {

// The pattern with a match limit that its own leading settings cannot raise: the limit goes
// after them, and the last setting wins.
QString withMatchLimit(const QString& pattern) {
    static const QRegularExpression leadingSetting(
        QStringLiteral(R"(\A\(\*[A-Za-z_]+(?:=\d+)?\))"));
    qsizetype position = 0;
    for (;;) {
        const auto setting = leadingSetting.match(QStringView(pattern).sliced(position), 0,
                                                  QRegularExpression::NormalMatch);
        if (!setting.hasMatch())
            break;
        position += setting.capturedLength(0);
    }
    return pattern.first(position) +
           QStringLiteral("(*LIMIT_MATCH=%1)").arg(OutputPatternSearch::kMatchLimit) +
           pattern.sliced(position);
}

// UTF-16 units of the first `byteCount` bytes of valid UTF-8.
qsizetype utf16Length(std::string_view utf8, std::size_t byteCount) {
    qsizetype units = 0;
    for (std::size_t i = 0; i < byteCount && i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

// UTF-8 bytes of the first `units` UTF-16 units of `text`.
std::int64_t utf8Length(QStringView text) {
    std::int64_t bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80)
            bytes += 1;
        else if (unit < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(unit) && i + 1 < text.size()) {
            bytes += 4;
            ++i;
        } else
            bytes += 3;
    }
    return bytes;
}

qsizetype nextCharacter(const QString& text, qsizetype position) {
    if (position + 1 < text.size() && text[position].isHighSurrogate())
        return position + 2;
    return position + 1;
}

// A window never ends between the two halves of a surrogate pair.
qsizetype characterBoundary(const QString& text, qsizetype position) {
    if (position > 0 && position < text.size() && text[position].isLowSurrogate())
        return position + 1;
    return position;
}

// The searched parts of the output as one text, and the way back from its places to the
// output's bytes.
class SearchedText {
public:
    SearchedText(const std::string& text,
                 const std::vector<std::pair<std::size_t, std::size_t>>& ranges)
        : text_(text) {
        for (const auto& [begin, end] : ranges) {
            pieces_.push_back(Piece{begin, end, subject.size()});
            subject += QString::fromUtf8(text.data() + begin, qsizetype(end - begin));
        }
    }

    // The place in `subject` of the output's byte `byte` (of the next searched piece when
    // the byte is not searched).
    qsizetype placeOf(std::size_t byte) const {
        for (const Piece& piece : pieces_) {
            if (byte < piece.byteBegin)
                return piece.unitBegin;
            if (byte < piece.byteEnd)
                return piece.unitBegin +
                       utf16Length(std::string_view(text_).substr(piece.byteBegin),
                                   byte - piece.byteBegin);
        }
        return subject.size();
    }

    // The output's byte at `subject`'s place `place`.
    std::size_t byteOf(qsizetype place) const {
        const Piece* found = nullptr;
        for (const Piece& piece : pieces_) {
            if (piece.unitBegin > place)
                break;
            found = &piece;
        }
        if (!found)
            return 0;
        return found->byteBegin + std::size_t(utf8Length(QStringView(subject).sliced(
                                      found->unitBegin, place - found->unitBegin)));
    }

    QString subject;

private:
    struct Piece {
        std::size_t byteBegin;
        std::size_t byteEnd;
        qsizetype unitBegin;
    };
    const std::string& text_;
    std::vector<Piece> pieces_;
};

} // namespace

std::optional<OutputPatternSearch>
OutputPatternSearch::make(const std::optional<std::string>& until,
                          std::shared_ptr<const ScriptAnnouncements> announcements) {
    if (!until || until->empty())
        return std::nullopt;
    return OutputPatternSearch(QString::fromStdString(*until), std::move(announcements));
}

OutputPatternSearch::OutputPatternSearch(const QString& pattern,
                                         std::shared_ptr<const ScriptAnnouncements> announcements)
    : announcements_(announcements ? std::move(announcements)
                                   : std::make_shared<const ScriptAnnouncements>()) {
    const auto options =
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;
    if (!QRegularExpression(pattern, options).isValid()) {
        isPlainText_ = true;
        plainText_ = pattern;
        return;
    }
    expression_ = QRegularExpression(withMatchLimit(pattern), options);
    if (!expression_.isValid())
        expression_ = QRegularExpression(pattern, options);
}

bool OutputPatternSearch::isFoundIn(const ProcessOutputLog& log, std::int64_t offset,
                                    std::chrono::milliseconds budget) {
    const std::int64_t end = log.endOffset();
    if (end == searchedUpTo_)
        return false;
    if (resumeAt_ < offset)
        resumeAt_ = offset;

    const std::string text = log.outputSince(offset);
    const std::int64_t textStart = end - std::int64_t(text.size());
    const SearchedText searched(text, announcements_->searchedRanges(text));

    if (isPlainText_) {
        searchedUpTo_ = end;
        return searched.subject.contains(plainText_, Qt::CaseInsensitive);
    }

    qsizetype resume =
        resumeAt_ <= textStart ? 0 : searched.placeOf(std::size_t(resumeAt_ - textStart));
    const Outcome outcome = searchExpression(searched.subject, resume, budget);
    resumeAt_ = textStart + std::int64_t(searched.byteOf(resume));
    searchedUpTo_ = outcome == Outcome::notFound ? end : -1;
    return outcome == Outcome::found;
}

// Searches from `resume` in windows, each a match call on the text cut at the window's end
// that reports a partial match when an attempt runs into the cut. Every place before a
// partial match, and every place in a window without any match, can start no match however
// the text goes on; a partial match at the real end of the text may still match as the
// text stands, which an anchored attempt decides. Leaves `resume` at the first place not
// ruled out.
OutputPatternSearch::Outcome
OutputPatternSearch::searchExpression(const QString& subject, qsizetype& resume,
                                      std::chrono::nanoseconds budget) {
    constexpr std::chrono::nanoseconds kCallTarget = std::chrono::milliseconds(3);
    QElapsedTimer timer;
    timer.start();

    const qsizetype length = subject.size();
    qsizetype position = std::min(resume, length);
    std::optional<qsizetype> firstUndecided;
    bool grewHere = false;
    bool finished = false;

    while (std::chrono::nanoseconds(timer.nsecsElapsed()) < budget) {
        const qsizetype windowEnd = characterBoundary(
            subject, std::min(length, position + std::max<qsizetype>(window_, 1)));
        const auto callStart = timer.nsecsElapsed();
        const auto match = expression_.match(QStringView(subject).first(windowEnd), position,
                                             QRegularExpression::PartialPreferFirstMatch);
        const auto took = std::chrono::nanoseconds(timer.nsecsElapsed() - callStart);
        if (took > kCallTarget)
            window_ = std::max<qsizetype>(1, window_ / 2);
        else if (took < kCallTarget / 4 && window_ < length)
            window_ *= 2;

        if (!match.isValid()) {
            // Some attempt reached the match limit. Narrow the window to the place that did;
            // a place too costly to decide counts as no match.
            if (windowEnd - position > 1 && !grewHere) {
                window_ = std::max<qsizetype>(1, (windowEnd - position) / 2);
                continue;
            }
            position = nextCharacter(subject, position);
            grewHere = false;
            continue;
        }
        if (match.hasMatch())
            return Outcome::found;
        if (match.hasPartialMatch()) {
            const qsizetype partialStart = std::max(position, match.capturedStart(0));
            if (windowEnd < length) {
                if (partialStart == position) {
                    window_ = std::max(window_, windowEnd - position) * 2;
                    grewHere = true;
                } else {
                    position = partialStart;
                    grewHere = false;
                }
                continue;
            }
            if (!firstUndecided)
                firstUndecided = partialStart;
            if (matchesNowAt(subject, partialStart))
                return Outcome::found;
            position = nextCharacter(subject, partialStart);
            grewHere = false;
            if (position > length) {
                finished = true;
                break;
            }
            continue;
        }
        position = windowEnd;
        grewHere = false;
        if (windowEnd == length) {
            finished = true;
            break;
        }
    }
    resume = firstUndecided.value_or(position);
    return finished ? Outcome::notFound : Outcome::unfinished;
}

bool OutputPatternSearch::matchesNowAt(const QString& subject, qsizetype start) const {
    return expression_
        .match(subject, start, QRegularExpression::NormalMatch,
               QRegularExpression::AnchorAtOffsetMatchOption)
        .hasMatch();
}

} // namespace ploverkit
