#pragma once

#include <QObject>

class QKeyEvent;

namespace ploverkit {

// Lets a widget that runs a program (the terminal view) have the program's keys. A widget
// asks for them by setting the dynamic property `ploverkitProgramKeys` to true; while it has
// the focus, Ctrl+letter, Ctrl+punctuation and plain keys reach its keyPressEvent instead of
// the menus' shortcuts, so Ctrl+C, Ctrl+R, Ctrl+W or Ctrl+Q (XON after Ctrl+S, emacs' quoted
// insert) act in the program. Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+digit, Ctrl+` and every
// Ctrl+Shift combination stay with the application, so quitting (Ctrl+Shift+Q), tabs and the
// terminal toggle work from inside a terminal too.
//
// Installed once on the application; it filters shortcut overrides only.
class ProgramKeyRouter final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kPropertyName = "ploverkitProgramKeys";

    explicit ProgramKeyRouter(QObject* parent = nullptr);

    // Whether `object` has asked for the program's keys.
    static bool runsAProgram(const QObject& object);

    // Whether this key, pressed in a widget that wants the program's keys, goes to the
    // program rather than to the application's shortcuts.
    static bool isProgramKey(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace ploverkit
