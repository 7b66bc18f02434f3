#pragma once

#include "Ploverkit/interface/style/IconButton.h"

#include <functional>

namespace ploverkit {

class Fade;

// The sidebar's small hover icon button (Hide Script, Hide All Scripts, Show Script): a
// symbol in a 22 × 22 square that lights up under the pointer. While not shown it keeps
// its place but is transparent and lets clicks through. After its action it takes the
// keyboard focus off whatever control holds it, on the next turn of the event loop.
class SidebarIconButton final : public IconButton {
public:
    static constexpr int kSide = 22;

    SidebarIconButton(QString symbol, const QString& help, std::function<void()> action,
                      QWidget* parent = nullptr);

    bool isShown() const;
    void setShown(bool shown);

protected:
    bool takesHover() const override { return isShown(); }
    double drawnOpacity() const override;

private:
    void performAction();

    std::function<void()> action_;
    Fade* shown_;
};

} // namespace ploverkit
