#pragma once

#include <QWidget>
#include <memory>

class QListWidget;
class QPushButton;

namespace ploverkit {

class ProjectWorkspace;

// Stands where the script sidebar goes until it is built: the project's visible scripts
// with their status; a click selects a script, a double click or the button below starts
// or stops it.
class ScriptListPlaceholder final : public QWidget {
    Q_OBJECT

public:
    explicit ScriptListPlaceholder(std::shared_ptr<ProjectWorkspace> workspace,
                                   QWidget* parent = nullptr);
    void refresh();
    QListWidget& list() const { return *list_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void toggle(const QString& name);

    std::weak_ptr<ProjectWorkspace> workspace_;
    QListWidget* list_;
    QPushButton* toggle_;
};

} // namespace ploverkit
