// A project with many scripts in the script sidebar, offscreen: how long the sidebar takes
// to build its rows, to redraw after a change that keeps the rows (a selection), after one
// that removes a row (a hide), each timed on its own, and to paint the list while scrolling
// through it. Each step must have shown its change, or the benchmark stops with the reason.
#include "Ploverkit/interface/sidebar/ScriptRow.h"
#include "Ploverkit/interface/sidebar/ScriptSidebar.h"
#include "Ploverkit/model/AppModel.h"
#include "Ploverkit/model/PreferencesStore.h"
#include "support/BenchCheck.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace ploverkit;
using namespace ploverkit::bench;

namespace {

constexpr int kScripts = 1000;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace

int main(int argc, char** argv) {
    // Set before QApplication is built, so the widgets are drawn without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir root;
    QByteArray json = "{\"scripts\": {";
    // Before every 25th script an extra key ":::Section n" with an empty value is written, so
    // index 0 gives ":::Section 0" and index 25 gives ":::Section 1", 40 such keys in all. A
    // section key is always followed by a script, so only the last script goes without a trailing
    // comma.
    for (int index = 0; index < kScripts; ++index) {
        if (index % 25 == 0)
            json += "\":::Section " + QByteArray::number(index / 25) + "\": \"\", ";
        json += "\"task:" + QByteArray::number(index) + "\": \"node scripts/task.js " +
                QByteArray::number(index) + "\"" + (index + 1 < kScripts ? ", " : "");
    }
    json += "}}";
    QFile file(root.path() + QStringLiteral("/package.json"));
    // A short write counts as a failure, as does a failed open.
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size())
        return benchmarkFailed("the project could not be written");
    // Closing flushes the file before openProject reads it.
    file.close();

    MemoryPreferencesStore store;
    AppModel model(store, ToolResolver({{QStringLiteral("PATH"), QStringLiteral("/usr/bin")},
                                        {QStringLiteral("HOME"), QDir::homePath()}},
                                       QDir::homePath(), std::nullopt));
    auto opened = model.openProject(root.path(), true);
    if (!opened)
        return benchmarkFailed("the project did not open: " +
                               opened.error().description().toStdString());
    const auto workspace = opened.value();

    // The build time covers the constructor, show() and the events that showing queues, so the
    // first layout and paint are included.
    auto start = std::chrono::steady_clock::now();
    ScriptSidebar sidebar(workspace);
    sidebar.resize(320, 800);
    sidebar.show();
    QApplication::processEvents();
    const double built = millisecondsSince(start);
    // Checks both that there are list entries and that the first script is found by its name.
    if (sidebar.listEntries().isEmpty() || !sidebar.row(QStringLiteral("task:0")))
        return benchmarkFailed("the sidebar built no rows");
    std::printf("build %d rows and show:       %8.1f ms\n", kScripts, built);

    // Each change is redrawn before the next: changes made together would be drawn once.
    std::vector<double> selections;
    // Selects task:0 through task:19, a different script each round, so every round is a real
    // change.
    for (int round = 0; round < 20; ++round) {
        const QString name = QStringLiteral("task:%1").arg(round);
        start = std::chrono::steady_clock::now();
        workspace->setSelectedScriptID(name);
        QApplication::processEvents();
        selections.push_back(millisecondsSince(start));
        // Looked up only after processEvents, so the check sees the redrawn state.
        const ScriptRow* row = sidebar.row(name);
        if (!row || !row->isSelected())
            return benchmarkFailed("the sidebar did not show " + name.toStdString() +
                                   " as selected");
    }
    std::printf("redraw after a selection:     %8.2f ms (median of %zu)\n", median(selections),
                selections.size());

    std::vector<double> hides;
    // round * 7 gives task:0, task:7, up to task:133: twenty distinct names, each hidden once.
    for (int round = 0; round < 20; ++round) {
        const QString name = QStringLiteral("task:%1").arg(round * 7);
        start = std::chrono::steady_clock::now();
        workspace->hideScript(name);
        QApplication::processEvents();
        hides.push_back(millisecondsSince(start));
        // row() finds nothing once the hidden script's row has been removed.
        if (sidebar.row(name))
            return benchmarkFailed("the sidebar still shows the hidden " + name.toStdString());
    }
    std::printf("redraw after a hide:          %8.2f ms (median of %zu)\n", median(hides),
                hides.size());

    QScrollBar* bar = sidebar.scriptList().verticalScrollBar();
    // A maximum of 0 means all rows fit in the 800 px height, and there would be nothing to scroll
    // through.
    if (bar->maximum() <= 0)
        return benchmarkFailed("the list does not scroll");
    int frames = 0;
    start = std::chrono::steady_clock::now();
    // Steps of 120 from 0, with the maximum read again each time; for a maximum of 500 the values
    // are 0, 120, 240, 360 and 480, which is 5 frames. repaint() paints at once, so each frame is
    // drawn inside the timed loop.
    for (int value = 0; value <= bar->maximum(); value += 120, ++frames) {
        bar->setValue(value);
        sidebar.repaint();
    }
    const double scrolled = millisecondsSince(start);
    // With a maximum between 1 and 119 only value 0 is ever set, so this check fails.
    if (bar->value() == 0)
        return benchmarkFailed("the list did not scroll");
    // Average per frame: the total time divided by the number of loop passes, including the one at
    // value 0.
    std::printf("scroll and paint, per frame:  %8.2f ms (%d frames)\n", scrolled / frames, frames);
    return 0;
}
