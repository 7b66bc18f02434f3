#pragma once

class QWidget;

namespace ploverkit {

class Fade;

// Shows or hides one of a row's controls, which fades in and out with `shown`. While hidden
// it is transparent to the pointer, so clicks reach the row below it. Returns false when the
// control already was so.
bool setControlShown(QWidget& control, Fade& shown, bool on);

} // namespace ploverkit
