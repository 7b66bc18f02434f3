#pragma once

#include "Ploverkit/interface/style/IconButton.h"

namespace ploverkit {

// The small close control at a tab's left: an "xmark" in a 16 × 16 square that lights up
// under the pointer. Hidden (and so taking no clicks) unless its tab is hovered.
class TabCloseButton final : public IconButton {
    Q_OBJECT

public:
    static constexpr int kSide = 16;

    explicit TabCloseButton(QWidget* parent = nullptr);
};

} // namespace ploverkit
