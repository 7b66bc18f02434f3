#pragma once

class QApplication;

namespace ploverkit {

// Installs the application's handling of keys on `application`, in one place for the
// application and for tests that drive its windows: a focused terminal's keys go to its
// program, Return and Shift+F10 work the focused control, the keys and the mouse turn the
// focus rings on and off, and hover follows the pointer once a menu closes.
void installKeyboardHandling(QApplication& application);

} // namespace ploverkit
