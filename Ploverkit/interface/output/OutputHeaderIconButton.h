#pragma once

#include "Ploverkit/interface/style/IconButton.h"

#include <functional>

namespace ploverkit {

// A header's icon button: the symbol at 11 points, medium weight, in a 26 × 26 rounded
// square that lights up (white at 0.1) under the pointer; the whole square is the hit area.
class OutputHeaderIconButton final : public IconButton {
    Q_OBJECT

public:
    static constexpr int kSide = 26;

    OutputHeaderIconButton(QString symbol, const QString& help, std::function<void()> action,
                           QWidget* parent = nullptr);
};

} // namespace ploverkit
