#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

namespace ploverkit {

class TerminalScreen;
class TerminalView;

// Hosts the terminal view of one screen in the window: the view is its only child, at
// (0, 0) and exactly its size. Every positive size it gets is remembered as
// TerminalScreenContainer::lastSize(), the size of the next screen created. It keeps the
// screen alive while it exists but never deletes the view, which belongs to the screen;
// a newer host of the same screen takes the view, and the older one, left empty, never
// touches it again. With `takesFocus`, the view gets the keyboard focus when the host is
// shown in a window.
class TerminalScreenView final : public QWidget {
    Q_OBJECT

public:
    TerminalScreenView(std::shared_ptr<TerminalScreen> screen, bool takesFocus,
                       QWidget* parent = nullptr);
    ~TerminalScreenView() override;

    const std::shared_ptr<TerminalScreen>& screen() const { return screen_; }
    bool takesFocus() const { return takesFocus_; }
    // The view while this host holds it; null once a newer host took it.
    TerminalView* hostedView() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    const std::shared_ptr<TerminalScreen> screen_;
    const bool takesFocus_;
    QPointer<TerminalView> view_;
};

} // namespace ploverkit
