#pragma once

#include <QAbstractButton>

namespace ploverkit {

class Fade;

// The drawer's 40-point bar: "Hidden", the number of hidden scripts on a capsule and a
// chevron that points up while the list above it is shown.
class HiddenScriptsToggleBar final : public QAbstractButton {
public:
    static constexpr int kHeight = 40;

    explicit HiddenScriptsToggleBar(QWidget* parent = nullptr);

    void setState(qsizetype count, bool isExpanded);
    qsizetype count() const { return count_; }
    bool isExpanded() const { return isExpanded_; }
    QString chevronSymbol() const;
    bool isHovered() const;

    QSize sizeHint() const override { return {0, kHeight}; }
    QSize minimumSizeHint() const override { return {0, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    qsizetype count_ = 0;
    bool isExpanded_ = false;
    Fade* hover_;
};

} // namespace ploverkit
