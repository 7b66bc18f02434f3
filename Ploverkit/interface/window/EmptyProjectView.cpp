/*
 * Builds the view shown when no project is open and keeps it in step with the model. Each model
 * change runs refresh, which shows or hides the error and the Open Recent button. It rebuilds the
 * recent menu only when the recent list differs from the one last built. The buttons and recent
 * items call into the model on a queued turn. ContentView drives the drag highlight through
 * setTargeted, which retitles the view and repaints the glow.
 */
#include "Ploverkit/interface/window/EmptyProjectView.h"

#include "Ploverkit/interface/shared/MenuTitles.h"
#include "Ploverkit/interface/style/InterfaceFonts.h"
#include "Ploverkit/interface/style/Palette.h"
#include "Ploverkit/interface/style/Symbols.h"
#include "Ploverkit/model/AppModel.h"
#include "Ploverkit/model/QtFolderPaths.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadialGradient>
#include <QShortcut>
#include <QVBoxLayout>

namespace ploverkit {

namespace {

// Labels use plain text, so a folder name or an error message is never read as rich text markup.
QLabel* makeLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QIcon symbolIcon(const QString& name, const QColor& color, int pixels) {
    // The icon is drawn at twice its size with a device pixel ratio of 2. A 14-pixel icon becomes
    // a 28-pixel pixmap that stays sharp on high-density screens.
    const qreal ratio = 2.0;
    QPixmap pixmap(QSize(pixels, pixels) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintSymbol(painter, name, QRectF(0, 0, pixels, pixels), color, 1.2);
    return QIcon(pixmap);
}

// Formats a colour for Qt style sheets, with alpha as a fraction from 0 to 1 as rgba() there
// expects.
QString colorName(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF());
}

} // namespace

EmptyProjectView::EmptyProjectView(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model) {
    setObjectName(QStringLiteral("emptyProjectView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(40, 40, 40, 40);
    outer->setSpacing(22);
    // Stretches above and below the contents keep them vertically centred.
    outer->addStretch(1);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(8);
    title_ = makeLabel(QStringLiteral("Open a Project"),
                       InterfaceFonts::text(InterfaceFonts::kTitle, QFont::DemiBold),
                       Palette::textPrimary(), this);
    title_->setObjectName(QStringLiteral("emptyTitle"));
    texts->addWidget(title_);
    auto* hint =
        makeLabel(QStringLiteral("Choose or drop a folder containing package.json."),
                  InterfaceFonts::text(InterfaceFonts::kCallout), Palette::textSecondary(), this);
    hint->setObjectName(QStringLiteral("emptyHint"));
    texts->addWidget(hint);

    error_ = new QWidget(this);
    error_->setObjectName(QStringLiteral("emptyError"));
    auto* errorRow = new QHBoxLayout(error_);
    errorRow->setContentsMargins(0, 6, 0, 0);
    errorRow->setSpacing(6);
    // Stretches on both sides centre the warning symbol and message horizontally.
    errorRow->addStretch(1);
    errorRow->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 13,
                                       SystemColors::orange(), error_),
                        0, Qt::AlignTop);
    errorText_ = makeLabel(QString(), InterfaceFonts::text(InterfaceFonts::kCallout),
                           SystemColors::orange(), error_);
    errorText_->setObjectName(QStringLiteral("emptyErrorText"));
    // Word wrap lets a long error grow downward instead of widening the view.
    errorText_->setWordWrap(true);
    errorRow->addWidget(errorText_);
    errorRow->addStretch(1);
    texts->addWidget(error_);
    outer->addLayout(texts);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    buttons->addStretch(1);
    auto* open = new QPushButton(QStringLiteral("Open Project…"), this);
    open->setObjectName(QStringLiteral("openProjectButton"));
    open->setFont(InterfaceFonts::text(13, QFont::Medium));
    open->setCursor(Qt::ArrowCursor);
    open->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                       " border-radius: 6px; padding: 6px 16px; min-height: 18px; }"
                                       "QPushButton:hover { background: %2; }"
                                       "QPushButton:pressed { background: %3; }")
                            .arg(colorName(Palette::accentBlue()),
                                 colorName(Palette::accentBlue().lighter(112)),
                                 colorName(Palette::accentBlue().darker(115))));
    connect(open, &QPushButton::clicked, this, [this] {
        // A later turn: the panel may run an event loop of its own.
        QMetaObject::invokeMethod(
            this, [this] { model_.openProjectPanel(); }, Qt::QueuedConnection);
    });
    buttons->addWidget(open);

    openRecent_ = new QPushButton(QStringLiteral("Open Recent"), this);
    openRecent_->setObjectName(QStringLiteral("openRecentButton"));
    openRecent_->setFont(InterfaceFonts::text(13, QFont::Medium));
    openRecent_->setIcon(
        symbolIcon(QStringLiteral("clock.arrow.circlepath"), Palette::textPrimary(), 14));
    openRecent_->setCursor(Qt::ArrowCursor);
    openRecent_->setStyleSheet(
        QStringLiteral("QPushButton { background: rgba(255, 255, 255, 0.1); color: %1;"
                       " border: 1px solid rgba(255, 255, 255, 0.12); border-radius: 6px;"
                       " padding: 6px 14px; min-height: 18px; }"
                       "QPushButton:hover { background: rgba(255, 255, 255, 0.16); }"
                       "QPushButton::menu-indicator { width: 0; image: none; }")
            .arg(colorName(Palette::textPrimary())));
    // The button owns the menu and pops it up when pressed; rebuildRecentMenu fills it.
    recentMenu_ = new QMenu(openRecent_);
    recentMenu_->setObjectName(QStringLiteral("openRecentMenu"));
    openRecent_->setMenu(recentMenu_);
    buttons->addWidget(openRecent_);
    buttons->addStretch(1);
    outer->addLayout(buttons);
    outer->addStretch(1);

    // Return opens the panel: the window's default action while this view shows.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        // WindowShortcut makes Return and keypad Enter work wherever focus is in the window, not
        // only on this view.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, open, &QPushButton::click);
    }

    // The connection is made before the first refresh, so the initial state and every later change
    // take the same path.
    connect(&model_, &AppModel::changed, this, &EmptyProjectView::refresh);
    refresh();
}

void EmptyProjectView::setTargeted(bool targeted) {
    if (targeted == isTargeted_)
        return;
    isTargeted_ = targeted;
    // The title and the glow opacity both follow the flag, and update() repaints the glow.
    title_->setText(targeted ? QStringLiteral("Drop to Open") : QStringLiteral("Open a Project"));
    update();
}

QStringList EmptyProjectView::recentTitles() const {
    QStringList titles;
    for (const QAction* action : recentMenu_->actions())
        titles.append(action->text());
    return titles;
}

void EmptyProjectView::refresh() {
    const std::optional<QString>& message = model_.errorMessage();
    errorText_->setText(message.value_or(QString()));
    // The row is shown exactly when the model holds a message, so an empty message still shows the
    // row.
    error_->setVisible(message.has_value());
    openRecent_->setVisible(!model_.recentProjects().isEmpty());
    // Comparing with the last built list keeps the menu from being rebuilt on every model change
    // that leaves the recent projects alone.
    if (model_.recentProjects() != shownRecent_)
        rebuildRecentMenu();
}

void EmptyProjectView::rebuildRecentMenu() {
    shownRecent_ = model_.recentProjects();
    // clear() drops the previous items before the new list is added, so items never accumulate.
    recentMenu_->clear();
    for (const QString& path : shownRecent_) {
        // The last component of the path only: two folders of one name look the same.
        QAction* item = recentMenu_->addAction(literalMenuTitle(folderName(path)));
        item->setIconVisibleInMenu(false);
        // The path is captured by value, so each item opens its own folder even after shownRecent_
        // is replaced.
        connect(item, &QAction::triggered, this, [this, path] {
            // Opening rebuilds this menu: not inside the item's own signal.
            QMetaObject::invokeMethod(
                this, [this, path] { model_.openProjects({path}); }, Qt::QueuedConnection);
        });
    }
}

void EmptyProjectView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPointF centre = QRectF(rect()).center();
    // The gradient is centred on the view with a 310-pixel radius. The first stop keeps the full
    // glow within 20 pixels of the centre.
    QRadialGradient glow(centre, 310);
    glow.setColorAt(20.0 / 310.0, withOpacity(Palette::accentBlue(), glowOpacity()));
    // Between the stops the colour fades linearly. A point 165 pixels out is (165 − 20) / 290 =
    // 0.5 of the way, so it gets half the glow opacity: 0.035 at rest. Beyond 310 pixels the
    // transparent end colour continues.
    glow.setColorAt(1.0, withOpacity(Palette::accentBlue(), 0.0));
    painter.fillRect(rect(), glow);
}

} // namespace ploverkit
