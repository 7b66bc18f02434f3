// Hosting a screen's view: the last size for new screens, one host at a time, the view
// never deleted by a host, and focus on entering a window.
#include "Ploverkit/interface/terminal/TerminalScreenView.h"
#include "Ploverkit/interface/terminal/TerminalView.h"
#include "interface/InterfaceTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

class TerminalScreenViewTest : public ::testing::Test {
protected:
    TerminalScreenViewTest() { TerminalScreenContainer::resetLastSize(); }
    ~TerminalScreenViewTest() override { TerminalScreenContainer::resetLastSize(); }
};

TEST_F(TerminalScreenViewTest, LaidOutSizesBecomeTheNextScreensGridAndEmptySizesAreIgnored) {
    // Before any host is laid out, a view starts at 720 × 420.
    auto first = std::make_shared<TerminalScreen>();
    TerminalScreenView host(first, false);
    EXPECT_EQ(host.hostedView()->size(), QSize(720, 420));

    host.resize(803, 311);
    host.show();
    QApplication::processEvents();
    EXPECT_EQ(TerminalScreenContainer::lastSize(), QSizeF(803, 311));
    EXPECT_EQ(host.hostedView()->geometry(), QRect(0, 0, 803, 311));

    for (const QSize collapsed : {QSize(0, 311), QSize(803, 0)}) {
        host.resize(collapsed);
        QApplication::processEvents();
        EXPECT_EQ(TerminalScreenContainer::lastSize(), QSizeF(803, 311));
        EXPECT_EQ(host.hostedView()->size(), QSize(803, 311));
    }

    // A new run's screen takes the columns and rows of the pane it will show in.
    const TerminalScreen next;
    const QSizeF cell = TerminalView::measuredCellSize();
    EXPECT_EQ(next.columns(),
              static_cast<int>((803 - TerminalScreen::kRightMargin) / cell.width()));
    EXPECT_EQ(next.rows(), static_cast<int>(311 / cell.height()));
}

TEST_F(TerminalScreenViewTest, ALaterHostTakesTheViewAndNoHostDeletesIt) {
    auto screen = std::make_shared<TerminalScreen>();
    auto older = std::make_unique<TerminalScreenView>(screen, false);
    QPointer<TerminalView> view = older->hostedView();
    ASSERT_TRUE(view);
    older->show();
    older->resize(500, 300);

    auto newer = std::make_unique<TerminalScreenView>(screen, false);
    EXPECT_EQ(newer->hostedView(), view);
    EXPECT_EQ(older->hostedView(), nullptr);
    EXPECT_EQ(newer->size(), QSize(500, 300));

    // The emptied host resizing or going leaves the view where it is.
    older->resize(100, 100);
    older.reset();
    const TerminalView* const left = view.data();
    ASSERT_TRUE(left);
    EXPECT_EQ(left->parentWidget(), newer.get());
    EXPECT_EQ(left->size(), QSize(500, 300));

    newer.reset();
    ASSERT_TRUE(view);
    EXPECT_EQ(&TerminalView::of(*screen), view.data());
    // The view goes with its screen.
    screen.reset();
    EXPECT_FALSE(view);
}

TEST_F(TerminalScreenViewTest, OnlyAFocusTakingHostFocusesTheViewWhenShown) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Takes the window's first focus, as any control before the terminal would.
    auto* field = new QLineEdit(&window);
    layout->addWidget(field);
    auto* quiet = new TerminalScreenView(std::make_shared<TerminalScreen>(), false, &window);
    layout->addWidget(quiet);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(window.focusWidget(), field);

    auto* focusing = new TerminalScreenView(std::make_shared<TerminalScreen>(), true);
    layout->addWidget(focusing);
    focusing->show();
    QApplication::processEvents();
    EXPECT_EQ(window.focusWidget(), focusing->hostedView());

    // Leaving the window changes no focus.
    quiet->hostedView()->setFocus();
    focusing->hide();
    EXPECT_EQ(window.focusWidget(), quiet->hostedView());
}

} // namespace
