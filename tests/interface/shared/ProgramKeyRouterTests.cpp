// Which keys a widget that wants the program's keys gets, and which stay with the menus.
#include "Ploverkit/interface/shared/ProgramKeyRouter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <gtest/gtest.h>

using namespace ploverkit;

namespace {

TEST(ProgramKeyRouter, ProgramKeysAndApplicationKeys) {
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool toProgram;
    } cases[] = {
        {Qt::Key_C, Qt::ControlModifier, true},
        {Qt::Key_R, Qt::ControlModifier, true},
        {Qt::Key_W, Qt::ControlModifier, true},
        // XON after Ctrl+S, emacs' quoted insert; Ctrl+Shift+Q quits from the terminal.
        {Qt::Key_Q, Qt::ControlModifier, true},
        {Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier, false},
        {Qt::Key_Period, Qt::ControlModifier, true},
        {Qt::Key_BracketLeft, Qt::ControlModifier, true},
        {Qt::Key_A, Qt::NoModifier, true},
        {Qt::Key_Escape, Qt::NoModifier, true},
        {Qt::Key_Tab, Qt::NoModifier, true},
        {Qt::Key_Tab, Qt::ControlModifier, false},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, false},
        {Qt::Key_1, Qt::ControlModifier, false},
        {Qt::Key_9, Qt::ControlModifier, false},
        {Qt::Key_QuoteLeft, Qt::ControlModifier, false},
        {Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier, false},
        {Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, false},
    };
    for (const auto& key : cases) {
        const QKeyEvent event(QEvent::ShortcutOverride, key.key, key.modifiers);
        EXPECT_EQ(ProgramKeyRouter::isProgramKey(event), key.toProgram)
            << QKeySequence(key.key | key.modifiers).toString().toStdString();
    }
}

// Qt asks the focus widget with a shortcut override before it looks for a shortcut; an
// accepted override delivers the key as a key press instead.
bool isOverridden(QWidget& widget, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent event(QEvent::ShortcutOverride, key, modifiers);
    event.ignore();
    QCoreApplication::sendEvent(&widget, &event);
    return event.isAccepted();
}

TEST(ProgramKeyRouter, OnlyAWidgetThatAsksForTheKeysGetsThem) {
    ProgramKeyRouter router;
    qApp->installEventFilter(&router);
    QWidget terminal;
    QWidget other;

    terminal.setProperty(ProgramKeyRouter::kPropertyName, true);
    EXPECT_TRUE(isOverridden(terminal, Qt::Key_R, Qt::ControlModifier));
    EXPECT_FALSE(isOverridden(terminal, Qt::Key_Tab, Qt::ControlModifier));
    EXPECT_FALSE(isOverridden(other, Qt::Key_R, Qt::ControlModifier));

    terminal.setProperty(ProgramKeyRouter::kPropertyName, false);
    EXPECT_FALSE(isOverridden(terminal, Qt::Key_R, Qt::ControlModifier));
    qApp->removeEventFilter(&router);
}

} // namespace
