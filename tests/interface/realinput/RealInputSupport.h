#pragma once

#include "Ploverkit/interface/terminal/TerminalView.h"
#include "Ploverkit/runs/terminal/TerminalScreen.h"
#include "model/WorkspaceTestSupport.h"

#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QStringList>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>

namespace ploverkit::test {

// Runs xdotool with `arguments` and waits for it; its output.
inline QString xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("/usr/bin/xdotool"), arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// What the application has handled of the real pointer, noted as its windows receive it:
// where it last saw the pointer, and how many presses and releases it took. The helpers
// below wait for it after each move, press and release.
class HandledPointer final : public QObject {
public:
    static HandledPointer& instance() {
        static HandledPointer pointer;
        return pointer;
    }
    QPoint position{-1, -1};
    int presses = 0;
    int releases = 0;
    // Since the last press the application took.
    QElapsedTimer sincePress;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        // Each event reaches a window first, then its widgets: count it there, once.
        if (!receiver->isWindowType())
            return false;
        switch (event->type()) {
        case QEvent::Enter:
            position = static_cast<QEnterEvent*>(event)->globalPosition().toPoint();
            break;
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
            position = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            if (event->type() == QEvent::MouseButtonPress ||
                event->type() == QEvent::MouseButtonDblClick) {
                ++presses;
                sincePress.start();
            }
            releases += event->type() == QEvent::MouseButtonRelease;
            break;
        default:
            break;
        }
        return false;
    }

private:
    HandledPointer() { QCoreApplication::instance()->installEventFilter(this); }
};

// Moves the real pointer to `global`, over one of the application's windows; true once the
// application has seen it there, false when it has not within `limit`.
inline bool movePointer(QPoint global, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    HandledPointer& handled = HandledPointer::instance();
    // The pointer stops at the screen's edge.
    const QRect screen = QGuiApplication::primaryScreen()->virtualGeometry();
    const QPoint reached(std::clamp(global.x(), screen.left(), screen.right()),
                         std::clamp(global.y(), screen.top(), screen.bottom()));
    // A move to where the pointer already is makes no event: it steps aside first.
    if (QCursor::pos() == reached)
        xdotool({QStringLiteral("mousemove"),
                 QString::number(reached.x() == screen.left() ? reached.x() + 1 : reached.x() - 1),
                 QString::number(reached.y())});
    xdotool(
        {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
    return waitUntil([&] { return handled.position == reached; }, limit);
}

// Presses or releases the first button; true once the application has taken it. A press
// comes only once the double-click interval has passed since the last, as a hand that
// starts a new click or drag, not a double click, would.
inline bool pressButton(bool down, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    HandledPointer& handled = HandledPointer::instance();
    if (down && handled.sincePress.isValid())
        waitUntil([&] {
            return handled.sincePress.elapsed() >
                   QGuiApplication::styleHints()->mouseDoubleClickInterval();
        });
    const int& count = down ? handled.presses : handled.releases;
    const int before = count;
    xdotool({down ? QStringLiteral("mousedown") : QStringLiteral("mouseup"), QStringLiteral("1")});
    return waitUntil([&] { return count > before; }, limit);
}

// Clicks at `global`; true once the application has taken the press and the release there.
inline bool tryClickAt(QPoint global, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    return movePointer(global, limit) && pressButton(true, limit) && pressButton(false, limit);
}

inline void pointerTo(QPoint global) {
    EXPECT_TRUE(movePointer(global))
        << "the application never saw the pointer at " << global.x() << "," << global.y();
}

inline void clickAt(QPoint global) {
    EXPECT_TRUE(tryClickAt(global))
        << "the application never took a click at " << global.x() << "," << global.y();
}

inline QPoint centreOf(const QWidget& widget) {
    return widget.mapToGlobal(widget.rect().center());
}

// Clicks at the place `global` gives (asked anew each time, as the tray may move the icon)
// until `done` holds: on a loaded machine the tray may pass a click on before the icon is
// ready for it. A click again comes only long after the last.
inline bool clickUntil(const std::function<QPoint()>& global, const std::function<bool()>& done) {
    QElapsedTimer clicked;
    return waitUntil(
        [&] {
            if (done())
                return true;
            if (!clicked.isValid() || clicked.hasExpired(15000)) {
                tryClickAt(global(), std::chrono::seconds(15));
                clicked.start();
            }
            return false;
        },
        std::chrono::minutes(2));
}

// Presses at `from`, moves by `dx` (and `dy`) in steps as a hand would, and releases.
inline void dragBy(QPoint from, int dx, int dy = 0) {
    pointerTo(from);
    EXPECT_TRUE(pressButton(true)) << "the application never took the press";
    const int steps = 8;
    for (int step = 1; step <= steps; ++step)
        pointerTo(from + QPoint(dx * step / steps, dy * step / steps));
    EXPECT_TRUE(pressButton(false)) << "the application never took the release";
}

// The same on what the window manager draws (a frame's edge or corner): the application
// sees none of it, so each step waits only for the X server to have moved the pointer, and
// the test waits for what the window manager made of the drag.
inline void dragWindowFrameBy(QPoint from, int dx, int dy) {
    const auto moveTo = [](QPoint point) {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(point.x()),
                 QString::number(point.y())});
    };
    moveTo(from);
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    const int steps = 8;
    for (int step = 1; step <= steps; ++step)
        moveTo(from + QPoint(dx * step / steps, dy * step / steps));
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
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

// What `screen` (the primary one unless named) shows in `area`, in its own pixels.
inline QImage screenArea(const QRect& area, QScreen* screen = nullptr) {
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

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

// Shows `window` at `position` and makes it the active window under the window manager,
// true once `isActive` says the application has taken it as such. Asked again now and then:
// on a loaded machine the window manager may not have taken the window on yet when it is
// first asked.
inline bool showActive(QWidget& window, QPoint position, const std::function<bool()>& isActive) {
    if (!showAt(window, position))
        return false;
    const QString id = QString::number(window.winId());
    QElapsedTimer asked;
    return waitUntil(
        [&] {
            if (isActive())
                return true;
            if (!asked.isValid() || asked.hasExpired(5000)) {
                xdotool({QStringLiteral("windowactivate"), id});
                asked.start();
            }
            return false;
        },
        std::chrono::minutes(2));
}

// The text of the screen's row as it is shown (the alternate screen while a program uses
// it), a blank cell as a space, without the blanks at either end.
inline QString shownRow(const TerminalScreen& screen, int row) {
    const TerminalLine line = screen.visibleLine(row);
    QString text;
    for (const TerminalCell& cell : line.cells)
        if (cell.width != 0)
            text += cell.charCount ? QString::fromUcs4(line.cellText(cell).data(), cell.charCount)
                                   : QStringLiteral(" ");
    return text.trimmed();
}

// The middle of the view's cell at `column`, `row`, on the screen: where a real click on
// that cell goes.
inline QPoint globalCell(const TerminalView& view, int column, int row) {
    const QSizeF cell = view.cellSize();
    return view.mapToGlobal(QPoint(static_cast<int>((column + 0.5) * cell.width()),
                                   static_cast<int>((row + 0.5) * cell.height())));
}

} // namespace ploverkit::test
