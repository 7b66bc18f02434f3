#pragma once

#include <QObject>

class QKeyEvent;

namespace ploverkit {

// Space, Return or Enter with no modifier but the keypad's: the keys that work a focused
// row or tab of the application's own.
bool isActivationKey(const QKeyEvent& event);

// The keys with which a Linux desktop works its focused control, for every window of the
// application: Return and Enter press a focused button as Space does, and Shift+F10 opens
// the focused control's menu as the Menu key does (each control places a menu opened from
// the keyboard itself). A widget that runs a program (ProgramKeyRouter's property) gets both
// keys as they are.
//
// Installed once on the application; it acts on key presses only.
class KeyboardActivation final : public QObject {
    Q_OBJECT

public:
    explicit KeyboardActivation(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace ploverkit
