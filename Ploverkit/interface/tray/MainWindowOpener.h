#pragma once

#include <QWidget>
#include <functional>

namespace ploverkit {

// "Open Ploverkit": brings `window` to the front, restored if minimised, and gives it the
// keyboard. Without a window, `create` makes one; it is raised again on the next turn of
// the loop, once the window system has mapped it.
void openMainWindow(QWidget* window, const std::function<QWidget*()>& create);

} // namespace ploverkit
