/*
 * Builds the tray popup that lists watched script runs: a header with a project tile, a title and
 * a running and failed summary; a scrolling list of session rows, grouped under project titles;
 * and a footer with Open Ploverkit and Stop All. Each model change calls refresh. refresh rebuilds
 * the list from the model's menu-bar workspaces, reuses existing rows by session and titles by
 * folder, and deletes the rest later. The list layout is redone only when the shown order changes.
 * fitHeight then sizes the window to its content, capped by the limit the caller passes to
 * setHeightLimit.
 */
#include "Ploverkit/interface/tray/MenuBarMonitor.h"

#include "Ploverkit/interface/shared/ProjectNaming.h"
#include "Ploverkit/interface/shared/VisualFocusOrder.h"
#include "Ploverkit/interface/style/ElidedLabel.h"
#include "Ploverkit/interface/style/FocusRing.h"
#include "Ploverkit/interface/style/InterfaceFonts.h"
#include "Ploverkit/interface/style/Palette.h"
#include "Ploverkit/interface/style/Symbols.h"
#include "Ploverkit/interface/tray/MenuBarSessionRow.h"
#include "Ploverkit/projects/IsolatedText.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace ploverkit {

// Gathers the failed sessions of every workspace, in list order; an empty list gives an empty
// result.
QList<std::shared_ptr<ScriptRunSession>> allFailedSessions(const WorkspaceList& workspaces) {
    QList<std::shared_ptr<ScriptRunSession>> failed;
    for (const auto& workspace : workspaces)
        failed += workspace->failedSessions();
    return failed;
}

namespace {

// The monitor's project tile: a blue gradient square with a white folder.
class ProjectTile final : public QWidget {
public:
    explicit ProjectTile(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(28, 28);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(QPointF(0, 0), QPointF(width(), height()));
        fill.setColorAt(0, QColor::fromRgbF(0.24f, 0.54f, 1.0f));
        fill.setColorAt(1, Palette::accentBlue());
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(tile, fill);
        // The 15-point symbol square sits 6.5 points in from each side, so 6.5 + 15 + 6.5 fills
        // the 28-point tile and the folder is centred.
        paintSymbol(painter, QStringLiteral("folder.fill"), QRectF(6.5, 6.5, 15, 15), Qt::white,
                    1.5);
    }
};

// A one-pixel strip painted in the Window colour through auto-fill; chromeHeight counts two of
// these as 2 pixels.
QWidget* hairline(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Palette::hairline());
    line->setPalette(palette);
    return line;
}

void colourText(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// Colours are written as #AARRGGBB so that translucent fills keep their alpha; on hover the border
// takes the text colour.
QString buttonStyle(const QColor& fill, const QColor& border, const QColor& text) {
    return QStringLiteral("QPushButton { background: %1; border: 1px solid %2; color: %3;"
                          " border-radius: 6px; padding: 4px 12px; }"
                          "QPushButton:hover { border-color: %3; }")
        .arg(fill.name(QColor::HexArgb), border.name(QColor::HexArgb), text.name(QColor::HexArgb));
}

} // namespace

// heightLimit_ starts at QWIDGETSIZE_MAX, so until setHeightLimit is called the list takes its
// full natural height.
MenuBarMonitor::MenuBarMonitor(AppModel& model, std::function<void()> openMainWindow,
                               QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , openMainWindow_(std::move(openMainWindow))
    , title_(new ElidedLabel(this, Qt::ElideMiddle))
    , summary_(new QLabel(this))
    , header_(new QHBoxLayout)
    , listArea_(new QScrollArea(this))
    , listContent_(new QWidget)
    , list_(new QVBoxLayout(listContent_))
    , footer_(new QHBoxLayout)
    , heightLimit_(QWIDGETSIZE_MAX)
    , open_(new QPushButton(QStringLiteral("Open Ploverkit"), this))
    , stopAll_(new QPushButton(QStringLiteral("Stop All"), this)) {
    setObjectName(QStringLiteral("menuBarMonitor"));
    setFixedWidth(kWidth);

    title_->setObjectName(QStringLiteral("menuBarTitle"));
    // Plain text keeps project names from being read as markup.
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(InterfaceFonts::text(13, QFont::DemiBold));
    colourText(title_, Palette::textPrimary());
    summary_->setObjectName(QStringLiteral("menuBarSummary"));
    summary_->setTextFormat(Qt::PlainText);
    summary_->setFont(InterfaceFonts::text(11));
    colourText(summary_, Palette::textSecondary());

    header_->setContentsMargins(10, 10, 10, 10);
    header_->setSpacing(10);
    header_->addWidget(new ProjectTile(this), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(title_);
    texts->addWidget(summary_);
    // The text column gets stretch 1, so the title takes all the width left beside the tile and
    // elides in the middle.
    header_->addLayout(texts, 1);

    list_->setContentsMargins(8, 8, 8, 8);
    list_->setSpacing(4);
    list_->setAlignment(Qt::AlignTop);
    listArea_->setObjectName(QStringLiteral("menuBarList"));
    listArea_->setFrameShape(QFrame::NoFrame);
    // The width is fixed, so only vertical scrolling happens, once the list is taller than the
    // room fitHeight allows.
    listArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listArea_->setFocusPolicy(Qt::NoFocus);
    listArea_->setWidgetResizable(true);
    // The monitor's own background shows through.
    listArea_->viewport()->setAutoFillBackground(false);
    listContent_->setAutoFillBackground(false);
    // The scroll area takes ownership of listContent_, which was made without a parent.
    listArea_->setWidget(listContent_);

    open_->setObjectName(QStringLiteral("openPloverkitButton"));
    open_->setFont(InterfaceFonts::text(12, QFont::Medium));
    open_->setStyleSheet(buttonStyle(Palette::accentBlue(), Palette::accentBlue(), Qt::white));
    // Being the default button lets Return open the main window.
    open_->setDefault(true);
    stopAll_->setObjectName(QStringLiteral("stopAllButton"));
    stopAll_->setFont(InterfaceFonts::text(12, QFont::Medium));
    stopAll_->setStyleSheet(buttonStyle(withOpacity(SystemColors::red(), 0.15),
                                        withOpacity(SystemColors::red(), 0.5),
                                        SystemColors::red()));
    footer_->setContentsMargins(10, 10, 10, 10);
    footer_->setSpacing(8);
    footer_->addWidget(open_);
    footer_->addStretch(1);
    footer_->addWidget(stopAll_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(header_);
    column->addWidget(hairline(this));
    column->addWidget(listArea_);
    column->addWidget(hairline(this));
    column->addLayout(footer_);

    connect(open_, &QPushButton::clicked, this, [this] {
        if (openMainWindow_)
            openMainWindow_();
    });
    connect(stopAll_, &QPushButton::clicked, this, [this] { model_.stopAllSessions(); });
    connect(&model_, &AppModel::changed, this, &MenuBarMonitor::refresh);
    // The buttons' rings are drawn around them here (their style sheets draw no focus).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* from, QWidget* to) {
        if (from == open_ || from == stopAll_ || to == open_ || to == stopAll_)
            update();
    });
    // Filled at once, so naturalHeight is correct before the first showMonitor places the window.
    refresh();
}

MenuBarMonitor::~MenuBarMonitor() = default;

// One workspace gives its project's name; none, or two or more, give the plain app name.
QString MenuBarMonitor::menuBarTitle(const AppModel& model) {
    const WorkspaceList workspaces = model.menuBarWorkspaces();
    if (workspaces.size() == 1)
        return isolatedText(projectDisplayName(workspaces.front()->project().folderURL));
    return QStringLiteral("Ploverkit");
}

// Counts over all workspaces, not only the menu-bar ones; for example 3 active and 1 failed give
// "3 running · 1 failed", and with no failures the second part is left out.
QString MenuBarMonitor::menuBarSummary(const AppModel& model) {
    qsizetype running = 0;
    for (const auto& workspace : model.workspaces())
        running += workspace->activeSessions().size();
    const qsizetype failed = allFailedSessions(model.workspaces()).size();
    QString text = QString::number(running) + QStringLiteral(" running");
    if (failed > 0)
        text += QStringLiteral(" · ") + QString::number(failed) + QStringLiteral(" failed");
    return text;
}

// Picks the rows out of the shown order, in display order; sectionTitles does the same for labels.
QList<MenuBarSessionRow*> MenuBarMonitor::rows() const {
    QList<MenuBarSessionRow*> result;
    for (QWidget* widget : shownOrder_)
        if (auto* row = qobject_cast<MenuBarSessionRow*>(widget))
            result << row;
    return result;
}

QList<QLabel*> MenuBarMonitor::sectionTitles() const {
    QList<QLabel*> result;
    for (QWidget* widget : shownOrder_)
        if (auto* label = qobject_cast<QLabel*>(widget))
            result << label;
    return result;
}

void MenuBarMonitor::refresh() {
    title_->setText(menuBarTitle(model_));
    summary_->setText(menuBarSummary(model_));
    stopAll_->setVisible(model_.hasActiveSessions());

    const WorkspaceList workspaces = model_.menuBarWorkspaces();
    // Section titles appear only when two or more projects are listed; with one project the header
    // title names it.
    const bool titled = workspaces.size() >= 2;
    QList<QWidget*> order;
    std::map<const ScriptRunSession*, QPointer<MenuBarSessionRow>> rows;
    std::map<QString, QPointer<QLabel>> titles;
    bool first = true;
    for (const auto& workspace : workspaces) {
        const QString folder = workspace->folderURL();
        if (titled) {
            // operator[] adds an empty entry for a new folder; the deletion loop skips it because
            // its label is null, and the whole map is replaced below.
            QPointer<QLabel> label = titlesByFolder_[folder];
            if (!label) {
                label = new ElidedLabel(this, Qt::ElideMiddle);
                label->setObjectName(QStringLiteral("menuBarSectionTitle"));
                label->setTextFormat(Qt::PlainText);
                label->setFont(InterfaceFonts::text(11, QFont::DemiBold));
                colourText(label, Palette::textSecondary());
            }
            label->setText(isolatedText(projectDisplayName(workspace->project().folderURL)));
            // A small top margin for the first section and a larger one for each later section.
            label->setContentsMargins(4, first ? 2 : 8, 4, 1);
            titles[folder] = label;
            order << label;
        }
        first = false;
        // The clear callback holds the workspace weakly, so a row does not keep a closed workspace
        // alive; once the workspace is gone, clearing does nothing.
        std::weak_ptr<ProjectWorkspace> weak = workspace;
        for (const auto& session : workspace->menuBarSessions()) {
            QPointer<MenuBarSessionRow> row = rowsBySession_[session.get()];
            if (!row) {
                const QString id = session->id();
                // The row is made without a parent; adding it to list_ below puts it inside
                // listContent_.
                row = new MenuBarSessionRow(session, [weak, id] {
                    if (auto strong = weak.lock())
                        strong->clearSession(id);
                });
            }
            rows[session.get()] = row;
            order << row;
        }
    }
    // What is no longer listed goes, later: a row may be inside its own control's click.
    for (auto& [key, row] : rowsBySession_)
        if (row && !rows.count(key)) {
            row->hide();
            row->deleteLater();
        }
    for (auto& [key, label] : titlesByFolder_)
        if (label && !titles.count(key)) {
            label->hide();
            label->deleteLater();
        }
    rowsBySession_ = std::move(rows);
    titlesByFolder_ = std::move(titles);

    // Comparing pointer lists catches added, removed and reordered entries; takeAt frees only the
    // layout items, not the widgets, which are re-added in the new order.
    if (order != shownOrder_) {
        while (list_->count() > 0)
            delete list_->takeAt(0);
        for (QWidget* widget : order) {
            list_->addWidget(widget);
            widget->show();
        }
        shownOrder_ = order;
    }
    fitHeight();
}

int MenuBarMonitor::chromeHeight() const {
    // The two hairlines are one pixel each.
    return header_->sizeHint().height() + 2 + footer_->sizeHint().height();
}

int MenuBarMonitor::naturalHeight() const {
    return chromeHeight() + list_->sizeHint().height();
}

void MenuBarMonitor::setHeightLimit(int height) {
    heightLimit_ = height;
    fitHeight();
}

// For example, with a limit of 400, chrome of 100 and a list hint of 500, the room is 300, the
// list area gets 300 and scrolls, and the window is 400 tall; a limit below the chrome height
// leaves a list area 0 pixels tall.
void MenuBarMonitor::fitHeight() {
    const int room = std::max(0, heightLimit_ - chromeHeight());
    const int list = std::min(list_->sizeHint().height(), room);
    listArea_->setFixedHeight(list);
    setFixedHeight(chromeHeight() + list);
}

void MenuBarMonitor::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::windowBackground());
    // The ring sits 3 pixels outside each visible button that shows focus.
    for (const QPushButton* button : {open_, stopAll_})
        if (button->isVisible() && FocusRing::isShownOn(*button))
            FocusRing::paint(painter, QRectF(button->geometry()).adjusted(-3, -3, 3, 3), 9);
}

// Tab and Backtab move focus in the order the widgets appear on screen, not in creation order.
bool MenuBarMonitor::focusNextPrevChild(bool next) {
    return moveFocusInVisualOrder(*this, next, next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void MenuBarMonitor::keyPressEvent(QKeyEvent* event) {
    // Escape closes the popup the way it closes a menu.
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace ploverkit
