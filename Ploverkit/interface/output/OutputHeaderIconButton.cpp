#include "Ploverkit/interface/output/OutputHeaderIconButton.h"

namespace ploverkit {

namespace {

IconButtonLook outputHeaderLook(const QString& help) {
    IconButtonLook look;
    look.size = {OutputHeaderIconButton::kSide, OutputHeaderIconButton::kSide};
    look.glyph = QRectF(7.5, 7.5, 11, 11);
    look.weight = 1.3;
    look.help = help;
    return look;
}

} // namespace

OutputHeaderIconButton::OutputHeaderIconButton(QString symbol, const QString& help,
                                               std::function<void()> action, QWidget* parent)
    : IconButton(std::move(symbol), outputHeaderLook(help), std::move(action), parent) {
    // Reached with Tab; a click leaves the focus where it was (in the terminal, often).
    setFocusPolicy(Qt::TabFocus);
}

} // namespace ploverkit
