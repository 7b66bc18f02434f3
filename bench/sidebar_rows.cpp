// A project with many scripts in the script sidebar, offscreen: how long the sidebar takes
// to build its rows, to redraw after a change that keeps the rows (a selection), after one
// that removes a row (a hide), and to paint the list while scrolling through it.
#include "Ploverkit/interface/sidebar/ScriptSidebar.h"
#include "Ploverkit/model/AppModel.h"
#include "Ploverkit/model/PreferencesStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

using namespace ploverkit;

namespace {

constexpr int kScripts = 1000;

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir root;
    QByteArray json = "{\"scripts\": {";
    for (int index = 0; index < kScripts; ++index) {
        if (index % 25 == 0)
            json += "\":::Section " + QByteArray::number(index / 25) + "\": \"\", ";
        json += "\"task:" + QByteArray::number(index) + "\": \"node scripts/task.js " +
                QByteArray::number(index) + "\"" + (index + 1 < kScripts ? ", " : "");
    }
    json += "}}";
    QFile file(root.path() + QStringLiteral("/package.json"));
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size())
        return 1;
    file.close();

    MemoryPreferencesStore store;
    AppModel model(store, ToolResolver({{QStringLiteral("PATH"), QStringLiteral("/usr/bin")},
                                        {QStringLiteral("HOME"), QDir::homePath()}},
                                       QDir::homePath(), std::nullopt));
    auto opened = model.openProject(root.path(), true);
    const auto workspace = opened.value();

    auto start = std::chrono::steady_clock::now();
    ScriptSidebar sidebar(workspace);
    sidebar.resize(320, 800);
    sidebar.show();
    QApplication::processEvents();
    std::printf("build %d rows and show:       %8.1f ms\n", kScripts, millisecondsSince(start));

    start = std::chrono::steady_clock::now();
    for (int round = 0; round < 20; ++round)
        workspace->setSelectedScriptID(QStringLiteral("task:%1").arg(round));
    QApplication::processEvents();
    std::printf("redraw after a selection:     %8.2f ms\n", millisecondsSince(start) / 20);

    start = std::chrono::steady_clock::now();
    for (int round = 0; round < 20; ++round)
        workspace->hideScript(QStringLiteral("task:%1").arg(round * 7));
    QApplication::processEvents();
    std::printf("redraw after a hide:          %8.2f ms\n", millisecondsSince(start) / 20);

    QScrollBar* bar = sidebar.scriptList().verticalScrollBar();
    int frames = 0;
    start = std::chrono::steady_clock::now();
    for (int value = 0; value <= bar->maximum(); value += 120, ++frames) {
        bar->setValue(value);
        sidebar.repaint();
    }
    std::printf("scroll and paint, per frame:  %8.2f ms (%d frames)\n",
                millisecondsSince(start) / std::max(frames, 1), frames);
    return 0;
}
