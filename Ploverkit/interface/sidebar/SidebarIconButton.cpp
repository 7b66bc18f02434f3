/*
 * Adapts IconButton to the sidebar: a fixed look, and a show/hide state kept in a Fade. The base
 * class asks takesHover and drawnOpacity, so a hidden button neither lights up nor draws. Clicks
 * reach performAction, which ignores them while hidden.
 */
#include "Ploverkit/interface/sidebar/SidebarIconButton.h"

#include "Ploverkit/interface/sidebar/ControlPresence.h"
#include "Ploverkit/interface/style/Fade.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

namespace ploverkit {

namespace {

IconButtonLook sidebarLook(const QString& help) {
    IconButtonLook look;
    look.size = {SidebarIconButton::kSide, SidebarIconButton::kSide};
    // 5 + 12 + 5 = 22, so the glyph sits centred in the square.
    look.glyph = QRectF(5, 5, 12, 12);
    look.weight = 1.45;
    look.cornerRadius = 6;
    look.help = help;
    return look;
}

} // namespace

SidebarIconButton::SidebarIconButton(QString symbol, const QString& help,
                                     std::function<void()> action, QWidget* parent)
    : IconButton(
          std::move(symbol), sidebarLook(help), [this] { performAction(); }, parent)
    , action_(std::move(action))
    , shown_(new Fade(*this, 150)) {
    // Starts shown; callers such as the header hide it right after construction.
    shown_->setOn(true);
}

void SidebarIconButton::setShown(bool shown) {
    // The pointer-over state is cleared only when setControlShown returns true and the button is
    // being hidden. Otherwise a button hidden under the pointer would keep that state until shown
    // again.
    if (setControlShown(*this, *shown_, shown) && !shown)
        setPointerOver(false);
}

bool SidebarIconButton::isShown() const {
    return shown_->isOn();
}

double SidebarIconButton::drawnOpacity() const {
    return shown_->value();
}

void SidebarIconButton::performAction() {
    if (!isShown())
        return;
    // The action runs before the deferred focus clearing, so clearing also covers any focus the
    // action moved.
    if (action_)
        action_();
    // Nothing keeps the focus after the click; the window itself holds it.
    QTimer::singleShot(0, qApp, [] {
        const QPointer<QWidget> window = QApplication::activeWindow();
        if (window && window->focusWidget())
            window->focusWidget()->clearFocus();
    });
}

} // namespace ploverkit
