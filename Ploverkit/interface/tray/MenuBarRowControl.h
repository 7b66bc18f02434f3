#pragma once

#include "Ploverkit/interface/style/IconButton.h"

namespace ploverkit {

// A row's stop or clear control in the tray monitor: a symbol in a 28 × 24 tinted rounded
// square that brightens and grows slightly under the pointer.
class MenuBarRowControl final : public IconButton {
    Q_OBJECT

public:
    static constexpr QSize kSize{28, 24};

    MenuBarRowControl(QString symbol, QColor color, const QString& help, QWidget* parent = nullptr);
};

} // namespace ploverkit
