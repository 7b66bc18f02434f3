#pragma once

#include <QAccessibleWidget>

namespace ploverkit {

class ProjectTab;

// A tab as one accessible button: the project's name, its activity as the value, selected
// while active; pressing selects it, and "Close Tab", "Move Left" and "Move Right" (the
// last two only where the tab can move) are its named actions.
class ProjectTabAccessible final : public QAccessibleWidget {
public:
    explicit ProjectTabAccessible(ProjectTab* tab);

    QString text(QAccessible::Text kind) const override;
    QAccessible::State state() const override;
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

private:
    ProjectTab* tab() const;
};

// Makes tabs answer with ProjectTabAccessible; safe to call more than once.
void installProjectTabAccessibility();

} // namespace ploverkit
