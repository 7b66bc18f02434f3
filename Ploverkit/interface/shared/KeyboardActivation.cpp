#include "Ploverkit/interface/shared/KeyboardActivation.h"

#include "Ploverkit/interface/shared/ProgramKeyRouter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QRadioButton>
#include <QWidget>

namespace ploverkit {

namespace {

// A button that Return presses: not a check box or a radio button, which Space toggles and
// Return leaves to the dialog around them.
QAbstractButton* pressableButton(QWidget& widget) {
    auto* button = qobject_cast<QAbstractButton*>(&widget);
    if (!button || qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button))
        return nullptr;
    return button->isEnabled() && button->isVisible() ? button : nullptr;
}

} // namespace

bool isActivationKey(const QKeyEvent& event) {
    const int key = event.key();
    return (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
           (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter);
}

KeyboardActivation::KeyboardActivation(QObject* parent)
    : QObject(parent) {}

bool KeyboardActivation::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    // Only where the key lands first: a key no one took goes on to the parents.
    QWidget* focused = QApplication::focusWidget();
    if (!focused || watched != focused || ProgramKeyRouter::runsAProgram(*focused))
        return false;
    const auto& key = *static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier &&
        (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)) {
        QAbstractButton* button = pressableButton(*focused);
        if (!button)
            return false;
        button->click();
        return true;
    }
    // The Menu key reaches the control as a context menu event from the platform already.
    if (key.key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier) {
        const QPoint middle = focused->rect().center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, middle, focused->mapToGlobal(middle),
                               key.modifiers());
        QApplication::sendEvent(focused, &menu);
        return true;
    }
    return false;
}

} // namespace ploverkit
