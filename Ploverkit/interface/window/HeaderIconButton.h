#pragma once

#include "Ploverkit/interface/style/IconButton.h"

namespace ploverkit {

// A borderless 26 × 26 symbol button of the project header: a soft rounded fill under the
// pointer, a brighter fill while "on" (the terminal while shown), and an optional green dot
// in its top-right corner.
class HeaderIconButton final : public IconButton {
    Q_OBJECT

public:
    static constexpr int kSide = 26;
    static constexpr int kDotDiameter = 6;

    HeaderIconButton(QString symbol, double symbolPixels, double weight, QWidget* parent = nullptr);

    void setDotVisible(bool visible);
    bool isDotVisible() const { return isDotVisible_; }
    QRectF dotRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isDotVisible_ = false;
};

} // namespace ploverkit
