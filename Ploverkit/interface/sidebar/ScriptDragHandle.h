#pragma once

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
    bool isShown() const { return isShown_; }
    void setShown(bool shown);
    bool isHovered() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString scriptID_;
    bool isShown_ = false;
    std::optional<QPoint> pressPosition_;
    Fade* hover_;
    Fade* shown_;
};

} // namespace ploverkit
