/*
 * Lays out the header's controls in a horizontal row and places the title button by hand over the
 * full width, beneath them. All shown state comes from refresh, which reads the workspace through
 * a weak pointer and rewrites every tooltip, on state, dot, badge and title, then places the title
 * again. refresh runs on construction, on each changed signal of the current workspace, and
 * whenever the workspace or the sidebar state is set. The project menu holds no items between
 * openings: it is rebuilt just before each showing.
 */
#include "Ploverkit/interface/window/ProjectHeader.h"

#include "Ploverkit/interface/shared/KeyboardMenus.h"
#include "Ploverkit/interface/shared/ProjectNaming.h"
#include "Ploverkit/interface/style/InterfaceFonts.h"
#include "Ploverkit/interface/style/Palette.h"
#include "Ploverkit/interface/style/ShortcutText.h"
#include "Ploverkit/interface/window/HeaderIconButton.h"
#include "Ploverkit/interface/window/ProjectTitleButton.h"
#include "Ploverkit/model/AppModel.h"
#include "Ploverkit/model/ProjectWorkspace.h"
#include "Ploverkit/projects/IsolatedText.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>

namespace ploverkit {

namespace {

// The least room between the title's label and a control beside it, the title's own room
// for its focus ring included.
constexpr int kTitleClearance = 8 - ProjectTitleButton::kRingPadding;

// A known manager gets a rounded pill of secondary text on a faint white fill with a hairline
// border; without one, the "Choose manager" prompt shows as bare orange text.
QString badgeStyle(bool known) {
    if (known)
        return QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3;"
                              " border-radius: 9px; padding: 3px 8px; }")
            .arg(Palette::textSecondary().name(QColor::HexArgb),
                 withOpacity(Qt::white, 0.06).name(QColor::HexArgb),
                 Palette::hairline().name(QColor::HexArgb));
    return QStringLiteral("QLabel { color: %1; background: transparent; border: none; }")
        .arg(SystemColors::orange().name(QColor::HexArgb));
}

} // namespace

// Every child is created with the header as parent, so Qt deletes them with it; the menu services
// start as the desktop's until setMenuServices replaces them.
ProjectHeader::ProjectHeader(AppModel& model, std::shared_ptr<ProjectWorkspace> workspace,
                             QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , services_(desktopProjectMenuServices())
    , sidebarToggle_(new HeaderIconButton(QStringLiteral("sidebar.left"), 13, 1.4, this))
    , badge_(new QLabel(this))
    , terminalToggle_(new HeaderIconButton(QStringLiteral("terminal"), 12, 1.4, this))
    , openProject_(new HeaderIconButton(QStringLiteral("plus"), 12, 1.3, this))
    , title_(new ProjectTitleButton(this))
    , menu_(new QMenu(this)) {
    setObjectName(QStringLiteral("projectHeader"));
    setFixedHeight(kHeight);
    sidebarToggle_->setObjectName(QStringLiteral("sidebarToggle"));
    badge_->setObjectName(QStringLiteral("managerBadge"));
    badge_->setTextFormat(Qt::PlainText);
    terminalToggle_->setObjectName(QStringLiteral("terminalToggle"));
    openProject_->setObjectName(QStringLiteral("openProjectButton"));
    openProject_->setToolTip(QStringLiteral("Open Project…"));
    openProject_->setAccessibleName(QStringLiteral("Open Project…"));
    menu_->setObjectName(QStringLiteral("projectMenu"));

    // The title lies under the controls, centred over the whole width.
    title_->lower();
    // The title is not added to the row; placeTitle sets its geometry instead.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kLeftPadding, 0, kRightPadding, 0);
    row->setSpacing(kSpacing);
    row->addWidget(sidebarToggle_, 0, Qt::AlignVCenter);
    // The stretch pushes the badge, the terminal toggle and the open button to the right end of
    // the row.
    row->addStretch(1);
    row->addWidget(badge_, 0, Qt::AlignVCenter);
    row->addWidget(terminalToggle_, 0, Qt::AlignVCenter);
    row->addWidget(openProject_, 0, Qt::AlignVCenter);

    connect(sidebarToggle_, &QAbstractButton::clicked, this,
            &ProjectHeader::sidebarToggleRequested);
    // Goes through toggleTerminal, which looks up the workspace at click time and does nothing
    // once it is gone.
    connect(terminalToggle_, &QAbstractButton::clicked, this, &ProjectHeader::toggleTerminal);
    connect(openProject_, &QAbstractButton::clicked, this, [this] { model_.openProjectPanel(); });
    // Filling on aboutToShow makes the items reflect the model and workspace when the menu opens,
    // not when the header was built.
    connect(menu_, &QMenu::aboutToShow, this, &ProjectHeader::rebuildProjectMenu);
    connect(title_, &QAbstractButton::clicked, this, [this] {
        // Two pixels below the title, shifted right by the ring padding so the menu lines up with
        // the drawn tile rather than the button's outer edge.
        const QPoint below =
            title_->mapToGlobal(QPoint(ProjectTitleButton::kRingPadding, title_->height() + 2));
        // The title has the focus only when Tab brought it there: Space or Return opened it.
        popUpMenu(*menu_, below, title_->hasFocus());
    });
    // Comes last because refresh touches every child created above.
    setWorkspace(std::move(workspace));
}

ProjectHeader::~ProjectHeader() = default;

void ProjectHeader::setWorkspace(std::shared_ptr<ProjectWorkspace> workspace) {
    // Drops the previous workspace's connection so it no longer drives refresh; on the first call
    // the connection is empty and nothing is disconnected.
    disconnect(workspaceObserver_);
    workspace_ = workspace;
    // A null workspace leaves no observer; refresh then shows an empty title, "Choose manager" and
    // the terminal as off.
    if (workspace)
        workspaceObserver_ =
            connect(workspace.get(), &ProjectWorkspace::changed, this, &ProjectHeader::refresh);
    refresh();
}

void ProjectHeader::setSidebarVisible(bool visible) {
    isSidebarVisible_ = visible;
    refresh();
}

void ProjectHeader::toggleTerminal() {
    const auto workspace = workspace_.lock();
    if (!workspace)
        return;
    // Hiding sets the visibility directly, while showing goes through showTerminal.
    if (workspace->isTerminalVisible())
        workspace->setTerminalVisible(false);
    else
        workspace->showTerminal();
}

void ProjectHeader::rebuildProjectMenu() {
    menu_->clear();
    // clear() leaves the submenus that the last fill created as children of the menu; deleting
    // them here keeps Package Manager and Open Recent submenus from piling up with each opening.
    qDeleteAll(menu_->findChildren<QMenu*>(Qt::FindDirectChildrenOnly));
    // An expired workspace locks to null, so only the opening items are built.
    fillProjectMenu(*menu_, model_, workspace_.lock(), services_);
}

void ProjectHeader::refresh() {
    const auto workspace = workspace_.lock();
    const QString sidebarText =
        isSidebarVisible_ ? QStringLiteral("Hide Sidebar") : QStringLiteral("Show Sidebar");
    sidebarToggle_->setToolTip(sidebarText);
    sidebarToggle_->setAccessibleName(sidebarText);

    const bool terminalShown = workspace && workspace->isTerminalVisible();
    terminalToggle_->setOn(terminalShown);
    terminalToggle_->setAccessibleName(terminalShown ? QStringLiteral("Hide Terminal")
                                                     : QStringLiteral("Show Terminal"));
    const QKeySequence terminalShortcut(Qt::CTRL | Qt::Key_QuoteLeft);
    terminalToggle_->setToolTip(withShortcut(terminalShown ? QStringLiteral("Hide Terminal")
                                                           : QStringLiteral("Show Terminal"),
                                             terminalShortcut));
    const auto& terminal = workspace ? workspace->terminalSession() : nullptr;
    // The dot marks a command still running in a hidden terminal; it goes as soon as the terminal
    // is shown or the command ends.
    terminalToggle_->setDotVisible(!terminalShown && terminal && terminal->isRunningCommand());

    // The override wins over the detected manager; with neither, or with no workspace, manager
    // stays empty.
    std::optional<PackageManager> manager;
    if (workspace) {
        manager = workspace->managerOverride();
        if (!manager)
            manager = workspace->project().detectedManager;
    }
    if (manager) {
        badge_->setText(rawValue(*manager));
        badge_->setFont(InterfaceFonts::monospaced(11, QFont::Medium));
    } else {
        badge_->setText(QStringLiteral("Choose manager"));
        badge_->setFont(InterfaceFonts::text(10));
    }
    badge_->setStyleSheet(badgeStyle(manager.has_value()));

    title_->setTitle(workspace ? isolatedText(projectDisplayName(workspace->project().folderURL))
                               : QString());
    // The title's width and the badge's width may both have changed, so the title is placed again.
    placeTitle();
    update();
}

int ProjectHeader::titleSideReserve() const {
    // From the controls' own sizes, so a wider badge ("Choose manager") moves the title's
    // edge with it.
    auto widthOf = [](QWidget* control) {
        // Polishing first makes the style sheet's padding and font count in sizeHint even before
        // the first show.
        control->ensurePolished();
        if (control->isHidden())
            return 0;
        // Each visible control takes its width plus one spacing: e.g. a 26-wide toggle adds 35, so
        // left is 86 + 35 = 121.
        return control->sizeHint().expandedTo(control->minimumSize()).width() + kSpacing;
    };
    const int left = kLeftPadding + widthOf(sidebarToggle_);
    const int right =
        kRightPadding + widthOf(badge_) + widthOf(terminalToggle_) + widthOf(openProject_);
    // The trailing spacing is taken off again and the clearance added; the wider side is used for
    // both edges because the title is centred.
    return std::max(left, right) - kSpacing + kTitleClearance;
}

void ProjectHeader::placeTitle() {
    // Centred over the whole width, so it may reach as far on each side as the wider side's
    // controls leave.
    const int available = std::max(0, width() - 2 * titleSideReserve());
    // A title narrower than its natural width is shortened by ProjectTitleButton itself.
    const int titleWidth = std::min(title_->naturalWidth(), available);
    const int titleHeight = 24;
    // Vertically centred: in the 38-high header a 24-high title starts at 7.
    title_->setGeometry((width() - titleWidth) / 2, (height() - titleHeight) / 2, titleWidth,
                        titleHeight);
}

void ProjectHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The title is outside the layout, so nothing else moves it when the header's width changes.
    placeTitle();
}

void ProjectHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient fill(0, 0, 0, height());
    // A vertical gradient from a nearly opaque highlight at the top to the window background, then
    // a one-pixel hairline along the bottom row.
    fill.setColorAt(0, withOpacity(Palette::headerHighlight(), 0.98));
    fill.setColorAt(1, Palette::windowBackground());
    painter.fillRect(rect(), fill);
    painter.fillRect(QRect(0, height() - 1, width(), 1), Palette::hairline());
}

} // namespace ploverkit
