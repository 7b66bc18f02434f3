// Names from a hostile package.json and folder in the window, over a real model and real
// runs: a name the system would cut short is refused from its row, and every name shows its
// invisible controls and is isolated, so that it can't reorder the text around it.
#include "Ploverkit/interface/sidebar/RowControl.h"
#include "Ploverkit/interface/sidebar/ScriptRow.h"
#include "Ploverkit/interface/style/ElidedLabel.h"
#include "Ploverkit/interface/tabs/ProjectTab.h"
#include "Ploverkit/interface/tabs/ProjectTabBar.h"
#include "Ploverkit/interface/window/ContentView.h"
#include "Ploverkit/interface/window/ErrorBanner.h"
#include "Ploverkit/interface/window/ProjectHeader.h"
#include "Ploverkit/interface/window/ProjectTitleButton.h"
#include "Ploverkit/interface/window/WorkspaceView.h"
#include "Ploverkit/projects/IsolatedText.h"
#include "interface/InterfaceTestSupport.h"

#include <QApplication>
#include <QFileInfo>
#include <QTest>
#include <QTextLayout>

using namespace ploverkit;
using namespace ploverkit::test;
using namespace Qt::StringLiterals;

namespace {

const QString kNulName = u"null"_s + QChar(u'\0') + u"byte"_s;
const QString kOverride = QString(QChar(0x202E));
const QString kIsolateStart = QString(QChar(0x2068));
const QString kIsolateEnd = QString(QChar(0x2069));

ScriptRow* rowNamed(const QWidget& root, const QString& name) {
    for (ScriptRow* row : root.findChildren<ScriptRow*>())
        if (row->script().name == name)
            return row;
    return nullptr;
}

// The stand-in npm runs scripts/NAME.sh; cut at its NUL, "null\0byte" would run null.sh.
class HostileNamesWindowTest : public InterfaceTest {
protected:
    HostileNamesWindowTest() {
        const QString hostile = area.project(
            kOverride + u"evil.exe"_s,
            R"({"scripts": {"null\u0000byte": "echo harmless", "null": "echo EVIL > evil.txt",)"
            R"( "\u202eevil.exe": "echo x", "lint\n  test  succeeded": "echo y", "lint\u2028test": "z"}})");
        QDir(hostile).mkpath(u"scripts"_s);
        writeFile(hostile + u"/scripts/null.sh"_s, "echo EVIL > evil.txt\n");
        writeFile(hostile + u"/scripts/x.sh"_s, "exec sleep 60\n");
        hostileFolder = hostile;
        hostileWorkspace = model->openProject(hostile, true).value();
        view = std::make_unique<ContentView>(*model);
        view->resize(900, 600);
        view->show();
        QApplication::processEvents();
    }
    ~HostileNamesWindowTest() override { view.reset(); }

    QString hostileFolder;
    std::shared_ptr<ProjectWorkspace> hostileWorkspace;
    std::unique_ptr<ContentView> view;
};

TEST_F(HostileNamesWindowTest, ARowWhoseNameHoldsANulIsListedButNeverRun) {
    ScriptRow* row = rowNamed(*view, kNulName);
    ASSERT_TRUE(row) << "the name is listed as it is";
    QTest::mouseClick(&row->control(), Qt::LeftButton);
    QApplication::processEvents();

    const QString refused = u"Ploverkit can’t run “"_s + kNulName +
                            u"”: its name holds a character no program can be given."_s;
    EXPECT_EQ(view->workspaceView().workspaceBanner().message(), refused);
    EXPECT_TRUE(hostileWorkspace->sessions().empty());
    EXPECT_EQ(hostileWorkspace->selectedScriptID(), kNulName) << "the click still selects it";
    QApplication::processEvents();
    EXPECT_FALSE(QFileInfo::exists(hostileFolder + u"/evil.txt"_s));
}

TEST_F(HostileNamesWindowTest, EveryNameFromTheProjectShowsItsDirectionControls) {
    const QString name = kOverride + u"evil.exe"_s;
    const QString shown = u"\\u202eevil.exe"_s;
    ScriptRow* row = rowNamed(*view, name);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->nameLabel().text(), shown);
    EXPECT_EQ(view->workspaceView().header().projectTitle().title(), shown);

    bool tabShown = false;
    for (ProjectTab* tab : view->workspaceView().tabBar().tabs()) {
        if (tab->workspace() == hostileWorkspace) {
            tabShown = true;
            EXPECT_TRUE(tab->shownTitle().startsWith(u"\\u202e"_s)) << tab->shownTitle().size();
        }
    }
    EXPECT_TRUE(tabShown);
    // A line separator can't split its row.
    ASSERT_TRUE(rowNamed(*view, u"lint\u2028test"_s));
    EXPECT_EQ(rowNamed(*view, u"lint\u2028test"_s)->nameLabel().text(), u"lint\\u2028test"_s);
    // Names without anything that changes direction are left as they are.
    EXPECT_EQ(rowNamed(*view, u"null"_s)->nameLabel().text(), u"null"_s);
    saveScreenshot(*view, u"hostile-names"_s);
}

// Where each character of `text` is drawn, left to right, in the window's font.
QList<qreal> drawnPositions(const QString& text) {
    QTextLayout layout(text, QApplication::font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    QList<qreal> positions;
    for (int i = 0; i < text.size(); ++i)
        positions.append(line.cursorToX(i));
    return positions;
}

// A name from a project reads in the window as it is: its direction controls, separators and
// zero-width characters show as the command line escapes them, and what is left is isolated,
// so that the text the window puts around it stays in its place. Before, "rlo\u202egnp.exe"
// read as "rloexe.png", and U+2028 split the row in two.
TEST(IsolatedText, ANameShowsWhatChangesHowItReadsAndCantReorderTheTextAroundIt) {
    const struct {
        QString name;
        QString shown;
    } cases[] = {
        {u"rlo\u202egnp.exe"_s, u"rlo\\u202egnp.exe"_s},
        {u"\u202b\u05e9\u05dc\u05d5\u05dd"_s, // right-to-left embedding, Hebrew
         kIsolateStart + u"\\u202b\u05e9\u05dc\u05d5\u05dd"_s + kIsolateEnd},
        {u"a\u2069\u202eb"_s, u"a\\u2069\\u202eb"_s}, // would end an isolate early
        {u"\u2067abc"_s, u"\\u2067abc"_s},            // would leave one open
        {u"x\u200e\u200f\u202a\u202c\u202d\u2066\u2068\u061cy"_s,
         u"x\\u200e\\u200f\\u202a\\u202c\\u202d\\u2066\\u2068\\u061cy"_s},
        {u"lint\u2028test\u2029deploy"_s, u"lint\\u2028test\\u2029deploy"_s},
        {u"d\u200bev\ufeff\u2060"_s, u"d\\u200bev\\ufeff\\u2060"_s},
        // Joiners beside ASCII or at an end join nothing; between emoji or letters of a
        // script that uses them, they stay.
        {u"de\u200dv\u200c"_s, u"de\\u200dv\\u200c"_s},
        {u"\U0001F468\u200d\U0001F469"_s, u"\U0001F468\u200d\U0001F469"_s},
        {u"\u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645"_s, // Persian
         kIsolateStart + u"\u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645"_s + kIsolateEnd},
        {u"\u05d0\u05d1"_s, kIsolateStart + u"\u05d0\u05d1"_s + kIsolateEnd},
        {u"dev"_s, u"dev"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(isolatedText(c.name), c.shown);
        const QString before = u"Stop "_s;
        const QString after = u" (run 12)"_s;
        const QString isolated = before + isolatedText(c.name) + after;
        const QList<qreal> x = drawnPositions(isolated);
        // The text after the name reads left to right, after everything before it.
        const qsizetype afterStart = isolated.size() - after.size();
        for (qsizetype i = afterStart + 1; i < isolated.size(); ++i)
            EXPECT_GT(x[i], x[i - 1]) << i;
        for (qsizetype i = 0; i < afterStart; ++i)
            EXPECT_LE(x[i], x[afterStart]) << i;
    }
    // A line break still starts an isolate of its own.
    EXPECT_EQ(isolatedText(u"\u05d0\nb"_s), kIsolateStart + u"\u05d0"_s + kIsolateEnd + u"\n"_s +
                                                kIsolateStart + u"b"_s + kIsolateEnd);
}

} // namespace
