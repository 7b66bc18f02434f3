#include "Ploverkit/interface/app/KeyboardHandling.h"

#include "Ploverkit/interface/shared/KeyboardActivation.h"
#include "Ploverkit/interface/shared/ProgramKeyRouter.h"
#include "Ploverkit/interface/style/FocusRing.h"
#include "Ploverkit/interface/style/PointerHover.h"

#include <QApplication>

namespace ploverkit {

void installKeyboardHandling(QApplication& application) {
    application.installEventFilter(new ProgramKeyRouter(&application));
    application.installEventFilter(new KeyboardActivation(&application));
    FocusRing::followInput(application);
    // Rows, tabs and buttons lose or take the hover where a menu of theirs left the pointer.
    followPointerAfterMenus(application);
}

} // namespace ploverkit
