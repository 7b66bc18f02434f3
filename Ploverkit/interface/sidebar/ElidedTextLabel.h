#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

namespace ploverkit {

// One line of text cut at the end with an ellipsis when it doesn't fit. It asks for no
// width of its own, so a long script name can never widen the sidebar.
class ElidedTextLabel final : public QWidget {
public:
    ElidedTextLabel(QFont font, QColor color, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    void setColor(const QColor& color);
    // The text as drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor color_;
};

} // namespace ploverkit
