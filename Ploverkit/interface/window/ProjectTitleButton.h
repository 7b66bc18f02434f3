#pragma once

#include <QAbstractButton>

namespace ploverkit {

// The project menu's label, centred in the header: a blue folder tile, the folder's name
// (shortened in the middle when the header is narrow) and a chevron, with room on each
// side for the focus ring.
class ProjectTitleButton final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kTileSide = 15;
    static constexpr int kSpacing = 7;
    static constexpr int kChevronSide = 8;
    // Between the label and each side of the button, where the focus ring is drawn.
    static constexpr int kRingPadding = 5;

    explicit ProjectTitleButton(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    const QString& title() const { return title_; }
    // The name as drawn at the current width.
    QString shownTitle() const;
    // The width the whole label wants.
    int naturalWidth() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont titleFont() const;

    QString title_;
};

} // namespace ploverkit
