#pragma once

#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <optional>

namespace ploverkit {

class Fade;

// A script row's drag grip: six dots in a 22 × 22 square. Dragging it carries the script's
// name as plain text, which another row takes as a reorder. While not shown it is
// transparent and takes no input.
class ScriptDragHandle final : public QWidget {
public:
    static constexpr int kSide = 22;

    ScriptDragHandle(QString scriptID, QWidget* parent = nullptr);

    const QString& scriptID() const { return scriptID_; }
    void setScriptID(const QString& scriptID) { scriptID_ = scriptID; }
    bool isShown() const;
    void setShown(bool shown);
    bool isHovered() const;

    // What the pointer carries while `row` is dragged by a grip taken at `grip` (in the
    // row's coordinates): the row inset on every side, so the outline of the row it is dropped
    // on stays in sight; and the point of it under the pointer.
    struct DragPreview {
        QPixmap pixmap;
        QPoint hotSpot;
    };
    static DragPreview previewOf(QWidget& row, QPoint grip);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString scriptID_;
    std::optional<QPoint> pressPosition_;
    Fade* hover_;
    Fade* shown_;
};

} // namespace ploverkit
