#pragma once

#include <QDateTime>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QTimer;

namespace ploverkit {

class MenuBarRowControl;
class ScriptRunSession;

// One run in the tray monitor, 52 high: its stop or clear control, its name, the state line
// with the running time (redrawn every second), the keyboard mark while it waits for input,
// and the status dot.
class MenuBarSessionRow final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 52;

    // `clear` forgets the run in its workspace.
    MenuBarSessionRow(std::shared_ptr<ScriptRunSession> session, std::function<void()> clear,
                      QWidget* parent = nullptr);
    ~MenuBarSessionRow() override;

    const std::shared_ptr<ScriptRunSession>& session() const { return session_; }

    // The running time at `now`: from the command's start for the project terminal, else
    // from the run's start; up to `now` while active, else to the end.
    static QString durationText(const ScriptRunSession& session, const QDateTime& now);
    // "Needs Input" or the status text, " · ", and the running time.
    static QString stateLine(const ScriptRunSession& session, const QDateTime& now);

    // Absent for a run that is neither active nor failed.
    MenuBarRowControl* control() const { return control_; }
    QString nameText() const;
    QString stateText() const;
    bool showsKeyboard() const;
    QColor dotColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void rebuildControl();

    std::shared_ptr<ScriptRunSession> session_;
    std::function<void()> clear_;
    MenuBarRowControl* control_ = nullptr; // owned by the row
    int controlKind_ = -1;
    QLabel* name_;
    QLabel* state_;
    QWidget* keyboard_;
    QWidget* dot_;
    QTimer* ticker_;
};

} // namespace ploverkit
