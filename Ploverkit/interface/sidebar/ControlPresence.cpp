/*
 * Does nothing when the fade already points the asked way, so repeated calls do not restart it.
 * Otherwise it switches the fade and the pointer transparency together.
 */
#include "Ploverkit/interface/sidebar/ControlPresence.h"

#include "Ploverkit/interface/style/Fade.h"

#include <QWidget>

namespace ploverkit {

bool setControlShown(QWidget& control, Fade& shown, bool on) {
    if (shown.isOn() == on)
        return false;
    shown.setOn(on);
    control.setAttribute(Qt::WA_TransparentForMouseEvents, !on);
    return true;
}

} // namespace ploverkit
