#pragma once

#include "model/WorkspaceTestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace ploverkit::test {

inline bool hasDisplay() {
    return qEnvironmentVariableIsEmpty("PLOVERKIT_NO_DISPLAY");
}

// Runs xdotool with `arguments` and waits for it; its output.
inline QString xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("/usr/bin/xdotool"), arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Moves the real pointer to `global` and lets the application see it.
inline void pointerTo(QPoint global) {
    xdotool(
        {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
    spinFor(60);
}

inline void clickAt(QPoint global) {
    pointerTo(global);
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
    spinFor(100);
}

// Presses at `from`, moves by `dx` in steps as a hand would, and releases.
inline void dragBy(QPoint from, int dx) {
    pointerTo(from);
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    spinFor(60);
    const int steps = 8;
    for (int step = 1; step <= steps; ++step)
        pointerTo(from + QPoint(dx * step / steps, 0));
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    spinFor(100);
}

// A program of the test's own that runs in the background for as long as the object lives.
class BackgroundProgram {
public:
    BackgroundProgram(const QString& program, const QStringList& arguments) {
        process_.setProgram(program);
        process_.setArguments(arguments);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start();
        process_.waitForStarted(10000);
    }
    ~BackgroundProgram() {
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;
    bool isRunning() const { return process_.state() == QProcess::Running; }

private:
    QProcess process_;
};

// A system tray of the test's own (trayer), for as long as the object lives.
class TestTray : public BackgroundProgram {
public:
    // A panel tinted `tint` (0xRRGGBB): dark by default, as most desktops have.
    explicit TestTray(const QString& tint = QStringLiteral("0x1c1c1e"))
        : BackgroundProgram(
              QStringLiteral("/usr/bin/trayer"),
              {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
               QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
               QStringLiteral("--height"), QStringLiteral("24"), QStringLiteral("--SetDockType"),
               QStringLiteral("true"), QStringLiteral("--transparent"), QStringLiteral("true"),
               QStringLiteral("--alpha"), QStringLiteral("0"), QStringLiteral("--tint"), tint}) {}
};

// A window manager of the test's own (openbox), for as long as the object lives: windows
// get frames, focus and stacking as on a desktop.
class TestWindowManager : public BackgroundProgram {
public:
    TestWindowManager()
        : BackgroundProgram(QStringLiteral("/usr/bin/openbox"), {QStringLiteral("--sm-disable")}) {
        // Windows shown before it has taken over the screen go unmanaged.
        waitUntil([] { return windowManagerIsRunning(); });
    }

private:
    // Whether a window manager names itself on the root window through a window that is
    // still there (one that ended before may have left the name behind).
    static bool windowManagerIsRunning() {
        QProcess root;
        root.start(QStringLiteral("/usr/bin/xprop"),
                   {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        root.waitForFinished(30000);
        const QString line = QString::fromUtf8(root.readAllStandardOutput());
        const qsizetype at = line.indexOf(QStringLiteral("window id # "));
        if (at < 0)
            return false;
        const QString id = line.mid(at + 12).trimmed();
        QProcess check;
        check.start(QStringLiteral("/usr/bin/xprop"),
                    {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_NAME")});
        check.waitForFinished(30000);
        return check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0 &&
               check.readAllStandardOutput().contains("Openbox");
    }
};

// Shows `widget` as a top-level window at `position` and waits until X has mapped it.
inline bool showAt(QWidget& widget, QPoint position) {
    widget.move(position);
    widget.show();
    widget.raise();
    widget.activateWindow();
    // On a loaded machine a window shown while the window manager is still starting is now
    // and then never taken on (it stays unmapped, in no client list): shown again, it is.
    QElapsedTimer sinceShown;
    sinceShown.start();
    return waitUntil(
        [&] {
            if (widget.isVisible() && widget.windowHandle() && widget.windowHandle()->isExposed())
                return true;
            if (sinceShown.hasExpired(10'000)) {
                widget.hide();
                widget.show();
                widget.raise();
                widget.activateWindow();
                sinceShown.restart();
            }
            return false;
        },
        std::chrono::minutes(2));
}

} // namespace ploverkit::test
