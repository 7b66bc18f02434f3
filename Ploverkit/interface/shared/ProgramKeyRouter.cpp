/*
 * Decides which keys a widget that asked for a program's keys takes from the application's
 * shortcuts. The filter only ever accepts a shortcut override and always returns false, so the
 * event goes on, and Qt then delivers the key to the widget as an ordinary key press.
 */
#include "Ploverkit/interface/shared/ProgramKeyRouter.h"

#include <QKeyEvent>
#include <QWidget>

namespace ploverkit {

ProgramKeyRouter::ProgramKeyRouter(QObject* parent)
    : QObject(parent) {}

bool ProgramKeyRouter::runsAProgram(const QObject& object) {
    return object.property(kPropertyName).toBool();
}

bool ProgramKeyRouter::isProgramKey(const QKeyEvent& event) {
    // The keypad flag is dropped so a keypad key is judged by its other modifiers alone. Without
    // Ctrl, every key goes to the program, whether plain or shifted.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (!(modifiers & Qt::ControlModifier))
        return true;
    if (modifiers & Qt::ShiftModifier)
        return false;
    switch (event.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_QuoteLeft:
        return false;
    default:
        break;
    }
    // Example: Ctrl+C reaches this line and goes to the program, while Ctrl+5 stays with the
    // application.
    return !(event.key() >= Qt::Key_0 && event.key() <= Qt::Key_9);
}

bool ProgramKeyRouter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride || !watched->isWidgetType())
        return false;
    if (!runsAProgram(*watched))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // An accepted override makes Qt deliver the key as a key press instead of a shortcut.
    if (isProgramKey(*key))
        key->accept();
    return false;
}

} // namespace ploverkit
