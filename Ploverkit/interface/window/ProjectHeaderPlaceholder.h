#pragma once

#include <QWidget>
#include <functional>

class QLabel;

namespace ploverkit {

// Stands where the project header goes until it is built: 38 high, the project's name
// between a sidebar toggle and a terminal toggle.
class ProjectHeaderPlaceholder final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 38;

    ProjectHeaderPlaceholder(std::function<void()> toggleSidebar,
                             std::function<void()> toggleTerminal, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QString title() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* title_;
};

} // namespace ploverkit
