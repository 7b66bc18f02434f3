#include "Ploverkit/runs/session/GraphemeBoundary.h"

#include <QString>
#include <QTextBoundaryFinder>
#include <gtest/gtest.h>
#include <random>

using namespace ploverkit;
using namespace Qt::StringLiterals;

namespace {

// Segmenting the whole text, the plain way.
qsizetype lastClustersByWholeText(const QString& text, qsizetype count) {
    if (count <= 0)
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype position = text.size();
    for (qsizetype index = 0; index < count; ++index) {
        const qsizetype previous = finder.toPreviousBoundary();
        if (previous < 0)
            return 0;
        position = previous;
    }
    return position;
}

} // namespace

TEST(GraphemeBoundaryTest, LastClustersMatchSegmentingTheWholeText) {
    // Pieces whose clusters reach across code units and characters: accents, flags (pairs
    // of regional indicators), joined emoji, CR LF, and long lines without a line feed.
    const QString pieces[] = {
        u"a"_s,
        u"e\u0301"_s,
        u"e\u0301\u0302\u0303"_s,
        u"\U0001F1EB\U0001F1F7"_s,
        u"\U0001F1EB"_s,
        u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s,
        u"\r\n"_s,
        u"\n"_s,
        u"\r"_s,
        QString(300, u'x'),
        u"\u4E2D\u6587"_s,
    };
    // Flags pair regional indicators from the start of their run, so a long odd run
    // reads differently when segmenting starts inside it.
    QString flags;
    for (int i = 0; i < 1001; ++i)
        flags += u"\U0001F1EB"_s;
    for (const QString& text : {u"x"_s + flags, u"\n"_s + flags + u"y"_s}) {
        for (const qsizetype count : {1, 2, 10, 300}) {
            EXPECT_EQ(startOfLastGraphemeClusters(text, count),
                      lastClustersByWholeText(text, count));
        }
    }

    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, int(std::size(pieces)) - 1);
    for (int round = 0; round < 300; ++round) {
        QString text;
        const int length = std::uniform_int_distribution<int>(0, 400)(random);
        for (int i = 0; i < length; ++i)
            text += pieces[pick(random)];
        for (const qsizetype count : {0, 1, 2, 7, 64, 500, 5000}) {
            ASSERT_EQ(startOfLastGraphemeClusters(text, count),
                      lastClustersByWholeText(text, count))
                << "round " << round << ", " << count << " clusters of " << text.size();
        }
    }
}
