#pragma once

#include "Ploverkit/model/AppModel.h"
#include "Ploverkit/model/PreferencesStore.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"
#include "model/WorkspaceTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace ploverkit::test {

// A model over a fake package manager with projects opened by name, each with scripts
// "serve" (runs for a minute), "fail" (exits 3), "ask" (waits for an answer) and "ok".
class InterfaceModelTest : public ::testing::Test {
protected:
    InterfaceModelTest() {
        area.installFakeManager();
        model = std::make_unique<AppModel>(store, area.resolver());
        model->confirmStopping = [](const WorkspaceList&) { return true; };
    }
    ~InterfaceModelTest() override {
        model->forceKillAllSessions();
        model->terminateAllShells();
        waitUntil([&] { return !model->hasActiveSessions(); });
    }

    std::shared_ptr<ProjectWorkspace> open(const QString& name) {
        const QString folder = area.project(
            name,
            packageJson({{"serve", "serve"}, {"fail", "fail"}, {"ask", "ask"}, {"ok", "ok"}}));
        auto opened = model->openProject(folder, true);
        EXPECT_TRUE(opened.hasValue());
        return opened ? opened.value() : nullptr;
    }

    static ProjectScript script(const ProjectWorkspace& workspace, const QString& name) {
        for (const auto& candidate : workspace.project().scripts)
            if (candidate.name == name)
                return candidate;
        return {};
    }

    std::shared_ptr<ScriptRunSession> start(ProjectWorkspace& workspace, const QString& name) {
        auto result = workspace.startScript(script(workspace, name), false);
        EXPECT_TRUE(result.hasValue());
        return result ? result.value() : nullptr;
    }

    QStringList folderNames() const {
        QStringList names;
        for (const auto& workspace : model->workspaces())
            names << QDir(workspace->folderURL()).dirName();
        return names;
    }

    TestArea area;
    MemoryPreferencesStore store;
    std::unique_ptr<AppModel> model;
};

// Sends a left-button mouse event at `local` in `widget`, with `global` derived from it.
inline void sendMouse(QWidget& widget, QEvent::Type type, QPointF local,
                      Qt::MouseButtons held = Qt::LeftButton) {
    const QPointF global = widget.mapToGlobal(local);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, local, global, button, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// The same at a point given in `reference`'s coordinates (which stay put while `widget`
// may move under the pointer, as a dragged tab does).
inline void sendMouseAt(QWidget& widget, QEvent::Type type, const QWidget& reference, QPointF point,
                        Qt::MouseButtons held = Qt::LeftButton) {
    const QPointF global = reference.mapToGlobal(point);
    const QPointF local = widget.mapFromGlobal(global);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, local, global, button, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// Saves `image` under the build's screenshot folder.
inline void saveScreenshot(const QImage& image, const QString& name) {
    const QString folder = QStringLiteral(PLOVERKIT_SCREENSHOTS_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(folder + u'/' + name));
}

} // namespace ploverkit::test
