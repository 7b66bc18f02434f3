#pragma once

#include <QDateTime>
#include <QLabel>
#include <QTimer>
#include <functional>
#include <optional>

namespace ploverkit {

// A running time in 10-point medium monospaced tertiary text, recomputed once a second
// while it is shown. `text` gives the text at a tick time; empty text hides nothing but
// shows nothing.
class RunningTimeLabel : public QLabel {
public:
    using TextAt = std::function<QString(const QDateTime& now)>;

    // `text` may read the subclass's members: the subclass refreshes once it is built.
    RunningTimeLabel(TextAt text, QWidget* parent);
    // Recomputes now (the owner calls it when what it shows changed).
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    TextAt text_;
    QTimer ticks_;
};

} // namespace ploverkit
