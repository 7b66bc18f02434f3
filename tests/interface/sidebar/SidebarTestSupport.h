#pragma once

// What the sidebar tests share: a real model whose preferences live in a real file, a fake
// package manager whose runs end as each test needs, and the pointer and drop events a
// person's hand would cause.
#include "Ploverkit/interface/sidebar/HiddenScriptsDrawer.h"
#include "Ploverkit/interface/sidebar/ScriptRow.h"
#include "Ploverkit/interface/sidebar/ScriptSidebar.h"
#include "Ploverkit/interface/style/ElidedLabel.h"
#include "Ploverkit/model/AppModel.h"
#include "Ploverkit/model/FilePreferencesStore.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"
#include "interface/support/AnimationsSettled.h"
#include "model/WorkspaceTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QEnterEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QScrollArea>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

#ifndef PLOVERKIT_SCREENSHOTS_DIR
#error "PLOVERKIT_SCREENSHOTS_DIR must be defined by the build"
#endif

namespace ploverkit::test {

// A fake npm: "run NAME" with NAME "ok" or "build" prints and succeeds, "fail2" exits 2,
// "test" exits 1, "ask" asks a y/n question, anything else sleeps for a minute.
inline void installSidebarManager(const TestArea& area) {
    writeExecutable(area.bin() + QStringLiteral("/npm"), "#!/bin/sh\n"
                                                         "case \"$2\" in\n"
                                                         "  ok|build) echo done ;;\n"
                                                         "  fail2) exit 2 ;;\n"
                                                         "  test) exit 1 ;;\n"
                                                         "  ask) printf 'Continue? (y/n) '; "
                                                         "read answer ;;\n"
                                                         "  *) exec sleep 60 ;;\n"
                                                         "esac\n");
}

inline void hover(QWidget& widget) {
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), widget.mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(&widget, &enter);
}

inline void unhover(QWidget& widget) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&widget, &leave);
}

// Drags `text` over `target` and drops it; whether the drop was accepted.
inline bool dropText(QWidget& target, const QString& text) {
    QMimeData data;
    data.setText(text);
    const QPoint point(target.width() / 2, target.height() / 2);
    QDragEnterEvent enter(point, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    QDropEvent drop(QPointF(point), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &drop);
    return drop.isAccepted();
}

// A tooltip's text as it shows: Qt takes it as markup only when it looks like markup.
inline QString shownToolTip(const QWidget& widget) {
    const QString tip = widget.toolTip();
    return Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
}

// Whether every fade and animation under `widget` has ended and every drawer's list has
// opened to its height or closed: the state a picture of it should show.
inline bool isSettled(const QWidget& widget) {
    if (!animationsSettled(widget))
        return false;
    for (QObject* object : widget.findChildren<QObject*>()) {
        const auto* drawer = dynamic_cast<const HiddenScriptsDrawer*>(object);
        if (!drawer)
            continue;
        const QScrollArea& list = drawer->hiddenList();
        const bool open = list.isVisible() &&
                          list.height() == HiddenScriptsDrawer::listHeight(drawer->rowCount());
        if (drawer->isVisible() && open != drawer->isExpanded())
            return false;
    }
    return true;
}

inline bool waitUntilSettled(const QWidget& widget) {
    return waitUntil([&] { return isSettled(widget); });
}

inline void saveScreenshot(QWidget& widget, const QString& name) {
    QDir().mkpath(QStringLiteral(PLOVERKIT_SCREENSHOTS_DIR));
    widget.grab().save(QStringLiteral(PLOVERKIT_SCREENSHOTS_DIR) + u'/' + name +
                       QStringLiteral(".png"));
}

// A model over a real preferences file and one open project; the sidebar shows it.
class SidebarTest : public ::testing::Test {
protected:
    explicit SidebarTest(QByteArray packageJsonText) {
        installSidebarManager(area);
        folder = area.project(QStringLiteral("web"), packageJsonText);
        store = std::make_unique<FilePreferencesStore>(preferencesPath());
        model = std::make_unique<AppModel>(*store, area.resolver());
        model->confirmStopping = [](const WorkspaceList&) { return true; };
        workspace = model->openProject(folder, true).value();
        sidebar = std::make_unique<ScriptSidebar>(workspace);
        sidebar->resize(320, 640);
        sidebar->show();
        QApplication::processEvents();
    }
    ~SidebarTest() override {
        sidebar.reset();
        model->forceKillAllSessions();
        waitUntil([&] { return !model->hasActiveSessions(); });
    }

    QString preferencesPath() const { return area.root() + QStringLiteral("/preferences.json"); }
    // This project's entry under `key` in the preferences file as written.
    QJsonValue storedEntry(const QString& key) const {
        QFile file(preferencesPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll())
            .object()
            .value(key)
            .toObject()
            .value(workspace->folderURL());
    }
    // The list top to bottom: script names, and headings as they read.
    QStringList entryTexts() const {
        QStringList texts;
        for (QWidget* entry : sidebar->listEntries()) {
            if (auto* row = qobject_cast<ScriptRow*>(entry))
                texts.append(row->script().name);
            else
                texts.append(entry->findChild<ElidedLabel*>()->text());
        }
        return texts;
    }
    ProjectScript script(const QString& name) const {
        for (const auto& candidate : workspace->project().scripts)
            if (candidate.name == name)
                return candidate;
        return {};
    }
    std::shared_ptr<ScriptRunSession> start(const QString& name) {
        const StartResult started = workspace->startScript(script(name), false);
        EXPECT_TRUE(started.hasValue());
        return started.hasValue() ? started.value() : nullptr;
    }
    bool waitForStatus(const QString& name, RunStatus status) {
        return waitUntil([&] {
            const auto run = workspace->session(name);
            return run && run->status() == status;
        });
    }

    TestArea area;
    QString folder;
    std::unique_ptr<FilePreferencesStore> store;
    std::unique_ptr<AppModel> model;
    std::shared_ptr<ProjectWorkspace> workspace;
    std::unique_ptr<ScriptSidebar> sidebar;
};

} // namespace ploverkit::test
