#pragma once

// A plain terminal screen (no run) shown in its host at a fixed size, with the bytes it
// sends to the program collected, and the ways a person points at its cells.
#include "interface/InterfaceTestSupport.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

namespace ploverkit::test {

struct HostedTerminal {
    explicit HostedTerminal(QSize size = {600, 300}) {
        screen->onInput = [this](const QByteArray& bytes) { sent += bytes; };
        host = std::make_unique<TerminalScreenView>(screen, false);
        host->resize(size);
        host->show();
        view = host->hostedView();
    }
    void feed(const QByteArray& bytes) {
        screen->feed(bytes);
        QApplication::processEvents();
    }
    // The middle of a cell of the view.
    QPoint at(int column, int row) const {
        const QSizeF cell = view->cellSize();
        return {static_cast<int>((column + 0.5) * cell.width()),
                static_cast<int>((row + 0.5) * cell.height())};
    }
    // The pointer moves over a cell, with `buttons` held.
    void moveTo(int column, int row, Qt::MouseButtons buttons = Qt::NoButton) {
        const QPointF point = at(column, row);
        QMouseEvent event(QEvent::MouseMove, point, view->mapToGlobal(point), Qt::NoButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }
    void click(int column, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseClick(view, Qt::LeftButton, modifiers, at(column, row));
    }
    // Clicks `count` times in a row on one cell, as a double or triple click.
    void clicks(int count, int column, int row) {
        for (int i = 0; i < count; ++i)
            click(column, row);
    }
    void wheel(int notches, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointF point = at(2, 1);
        QWheelEvent event(point, view->mapToGlobal(point), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &event);
    }
    // The text the view shows in `row`, blanks at the end left out.
    QString shownRow(int row) const {
        const int line = screen->scrollbackCount() - view->scrollOffset() + row;
        const TerminalLine shown = line < screen->scrollbackCount()
                                       ? screen->scrollbackLine(line)
                                       : screen->visibleLine(line - screen->scrollbackCount());
        QString text;
        for (const TerminalCell& cell : shown.cells)
            if (cell.width != 0)
                text += cell.charCount
                            ? QString::fromUcs4(shown.cellText(cell).data(), cell.charCount)
                            : QStringLiteral(" ");
        return text.trimmed();
    }

    std::shared_ptr<TerminalScreen> screen = std::make_shared<TerminalScreen>();
    std::unique_ptr<TerminalScreenView> host;
    TerminalView* view = nullptr;
    QByteArray sent;
};

} // namespace ploverkit::test
