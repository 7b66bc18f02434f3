#pragma once

// What the window tests share: a real model over a fake package manager, real runs, the
// terminal's cells and pixels, and screenshots for a person to judge.
#include "Ploverkit/interface/terminal/TerminalScreenView.h"
#include "Ploverkit/interface/terminal/TerminalView.h"
#include "Ploverkit/model/AppModel.h"
#include "Ploverkit/model/PreferencesStore.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"
#include "Ploverkit/runs/terminal/TerminalScreenContainer.h"
#include "model/WorkspaceTestSupport.h"

#include <QDir>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace ploverkit::test {

// The screen row whose text starts with `text`, or -1.
inline int rowStartingWith(const TerminalScreen& screen, const QString& text) {
    for (int row = 0; row < screen.rows(); ++row) {
        const TerminalLine line = screen.visibleLine(row);
        QString shown;
        for (const TerminalCell& cell : line.cells)
            if (cell.width != 0)
                shown += cell.charCount
                             ? QString::fromUcs4(line.cellText(cell).data(), cell.charCount)
                             : QStringLiteral(" ");
        if (shown.startsWith(text))
            return row;
    }
    return -1;
}

// A fake npm that runs scripts/NAME.sh of the project with /bin/sh: a test writes what
// each run prints and asks as plain shell text.
inline void installShellManager(const TestArea& area) {
    writeExecutable(area.bin() + QStringLiteral("/npm"),
                    "#!/bin/sh\nexec /bin/sh \"scripts/$2.sh\"\n");
}

// A project folder whose package.json lists `scripts` (name, shell text) in order.
inline QString makeShellProject(const TestArea& area, const QString& name,
                                const std::vector<std::pair<QString, QByteArray>>& scripts) {
    QByteArray json = "{\"scripts\": {";
    for (std::size_t index = 0; index < scripts.size(); ++index) {
        const QByteArray script = scripts[index].first.toUtf8();
        json += (index ? ", \"" : "\"") + script + "\": \"" + script + "\"";
    }
    json += "}}";
    const QString folder = area.project(name, json);
    QDir(folder).mkpath(QStringLiteral("scripts"));
    for (const auto& [script, text] : scripts)
        writeFile(folder + QStringLiteral("/scripts/") + script + QStringLiteral(".sh"), text);
    return folder;
}

// A model with one open project whose scripts are `scripts`.
class InterfaceTest : public ::testing::Test {
protected:
    explicit InterfaceTest(std::vector<std::pair<QString, QByteArray>> scripts = {
                               {QStringLiteral("serve"), "echo serving; exec sleep 60"}}) {
        TerminalScreenContainer::resetLastSize();
        installShellManager(area);
        folder = makeShellProject(area, QStringLiteral("web"), scripts);
        model = std::make_unique<AppModel>(store, area.resolver());
        model->confirmStopping = [](const WorkspaceList&) { return true; };
        auto opened = model->openProject(folder, true);
        workspace = opened.value();
    }
    ~InterfaceTest() override {
        model->forceKillAllSessions();
        model->terminateAllShells();
        waitUntil([&] { return !model->hasActiveSessions(); });
    }

    ProjectScript script(const QString& name) const {
        for (const auto& candidate : workspace->project().scripts)
            if (candidate.name == name)
                return candidate;
        return {};
    }
    std::shared_ptr<ScriptRunSession> start(const QString& name, bool select = true) {
        const StartResult started = workspace->startScript(script(name), select);
        EXPECT_TRUE(started.hasValue());
        return started.hasValue() ? started.value() : nullptr;
    }
    bool waitForText(const ScriptRunSession& run, const QString& text, int timeoutMs = 15000) {
        return waitUntil([&] { return run.screen().text().contains(text); }, timeoutMs);
    }

    TestArea area;
    QString folder;
    MemoryPreferencesStore store;
    std::unique_ptr<AppModel> model;
    std::shared_ptr<ProjectWorkspace> workspace;
};

// Every descendant of `root` of type T with this object name.
template <typename T = QWidget> T* findNamed(const QWidget& root, const QString& name) {
    return root.findChild<T*>(name);
}

// Whether `widget` and every ancestor up to its window are shown.
inline bool isShown(const QWidget* widget) {
    return widget && widget->isVisible();
}

// Writes what `widget` shows to the screenshots folder as `name`.png.
inline void saveScreenshot(QWidget& widget, const QString& name) {
    const QString folder = QStringLiteral(PLOVERKIT_SCREENSHOTS_DIR);
    QDir().mkpath(folder);
    widget.grab().toImage().save(folder + u'/' + name + QStringLiteral(".png"));
}

// The same for a menu, panel or alert that was never laid out in a window: at the size its
// contents ask for.
inline void saveScreenshotAtNaturalSize(QWidget& widget, const QString& name) {
    widget.adjustSize();
    saveScreenshot(widget, name);
}

// The colour at the middle of a cell of a view, as painted.
inline QColor cellColor(const QImage& image, const TerminalView& view, int column, int row,
                        double across = 0.5, double down = 0.5) {
    const QSizeF cell = view.cellSize();
    const QPoint at(static_cast<int>((column + across) * cell.width()),
                    static_cast<int>((row + down) * cell.height()));
    return image.pixelColor(at * image.devicePixelRatio());
}

} // namespace ploverkit::test
