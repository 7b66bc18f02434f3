#pragma once

#include "Ploverkit/interface/style/IconButton.h"

#include <functional>

namespace ploverkit {

// A script row's run/stop button: a symbol on a tinted, outlined rounded rectangle, 28 × 24,
// that glows and grows a little under the pointer. Disabled, it is drawn at 0.38 opacity
// and takes no clicks.
class RowControl final : public IconButton {
public:
    static constexpr double kDisabledOpacity = 0.38;

    RowControl(std::function<void()> action, QWidget* parent = nullptr);

    void setLook(const QString& symbol, const QColor& color);
};

} // namespace ploverkit
