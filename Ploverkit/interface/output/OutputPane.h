#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

class QVBoxLayout;

namespace ploverkit {

class ProjectWorkspace;

// The right-hand side of a project: the project terminal under its header while it is
// shown, otherwise the selected script under its header: its latest run's terminal, the
// command that would run, or a placeholder asking for a script. Headers and terminals are
// kept while they show the same session object, so focus and hover survive updates.
class OutputPane final : public QWidget {
    Q_OBJECT

public:
    explicit OutputPane(std::shared_ptr<ProjectWorkspace> workspace, QWidget* parent = nullptr);
    ~OutputPane() override;

    const std::shared_ptr<ProjectWorkspace> workspace() const { return workspace_.lock(); }
    // What shows now (none while nothing does), for tests.
    QWidget* header() const { return header_.get(); }
    QWidget* content() const { return content_.get(); }

    // Brings the pane in line with the workspace.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // What a shown widget stands for: its kind and the session or text it shows.
    struct Identity {
        int kind = 0;
        const void* object = nullptr;
        QString text;
        friend bool operator==(const Identity&, const Identity&) = default;
    };
    template <typename Make>
    void place(QPointer<QWidget>& slot, Identity& shown, const Identity& wanted, int index,
               Make make);

    std::weak_ptr<ProjectWorkspace> workspace_;
    QVBoxLayout* column_; // owned by the pane
    QPointer<QWidget> header_;
    QPointer<QWidget> content_;
    Identity headerIdentity_;
    Identity contentIdentity_;
};

// The line the command hint shows: "$ npm run dev".
QString commandHintText(const QString& manager, const QString& script);

} // namespace ploverkit
