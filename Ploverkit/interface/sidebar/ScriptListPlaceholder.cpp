/*
 * Shows the workspace's visible scripts in a plain list with a Run/Stop button, and rebuilds from
 * the workspace on every changed signal. The selection goes out through setSelectedScriptID and
 * comes back in through refresh. Double-click and the button both go through toggle, which acts on
 * a later turn. The workspace is held weakly: every path locks it first and does nothing once it
 * is gone.
 */
#include "Ploverkit/interface/sidebar/ScriptListPlaceholder.h"

#include "Ploverkit/interface/style/InterfaceFonts.h"
#include "Ploverkit/interface/style/Palette.h"
#include "Ploverkit/model/ProjectWorkspace.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"

#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace ploverkit {

namespace {
// Items keep the script name in this role, apart from the shown text, which may have a status
// appended.
constexpr int kNameRole = Qt::UserRole;
}

ScriptListPlaceholder::ScriptListPlaceholder(std::shared_ptr<ProjectWorkspace> workspace,
                                             QWidget* parent)
    : QWidget(parent)
    , workspace_(workspace)
    , list_(new QListWidget(this))
    , toggle_(new QPushButton(this)) {
    setObjectName(QStringLiteral("scriptSidebar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    auto* heading = new QLabel(QStringLiteral("Scripts"), this);
    heading->setFont(InterfaceFonts::text(InterfaceFonts::kCaption, QFont::DemiBold));
    QPalette palette = heading->palette();
    palette.setColor(QPalette::WindowText, Palette::textTertiary());
    heading->setPalette(palette);
    column->addWidget(heading);

    list_->setObjectName(QStringLiteral("scriptList"));
    list_->setFont(InterfaceFonts::monospaced(12));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setStyleSheet(
        QStringLiteral("QListWidget { background: transparent; color: rgba(255, 255, 255, 0.8); }"
                       "QListWidget::item { padding: 5px 6px; border-radius: 6px; }"
                       "QListWidget::item:hover { background: rgba(255, 255, 255, 0.05); }"
                       "QListWidget::item:selected { background: rgba(255, 255, 255, 0.1);"
                       " color: rgba(255, 255, 255, 0.92); }"));
    column->addWidget(list_, 1);

    toggle_->setObjectName(QStringLiteral("toggleScriptButton"));
    toggle_->setFont(InterfaceFonts::text(12, QFont::Medium));
    toggle_->setFocusPolicy(Qt::NoFocus);
    toggle_->setStyleSheet(QStringLiteral(
        "QPushButton { color: rgba(255, 255, 255, 0.92); background: rgba(255, 255, 255, 0.08);"
        " border: 1px solid rgba(255, 255, 255, 0.12); border-radius: 6px; padding: 5px; }"
        "QPushButton:hover { background: rgba(255, 255, 255, 0.14); }"
        "QPushButton:disabled { color: rgba(255, 255, 255, 0.3); }"));
    column->addWidget(toggle_);

    connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        // The item is null when the selection is cleared, and that is not passed on.
        if (const auto owner = workspace_.lock(); owner && item)
            owner->setSelectedScriptID(item->data(kNameRole).toString());
    });
    connect(list_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { toggle(item->data(kNameRole).toString()); });
    connect(toggle_, &QPushButton::clicked, this, [this] {
        // Acts on the workspace's selected ID rather than the list's current item.
        if (const auto owner = workspace_.lock(); owner && owner->selectedScriptID())
            toggle(*owner->selectedScriptID());
    });
    // The connection ends when either the workspace or this placeholder is destroyed.
    connect(workspace.get(), &ProjectWorkspace::changed, this, &ScriptListPlaceholder::refresh);
    refresh();
}

void ScriptListPlaceholder::toggle(const QString& name) {
    // Starting a run changes the workspace, which rebuilds this list: a later turn.
    QMetaObject::invokeMethod(
        this,
        [this, name] {
            const auto owner = workspace_.lock();
            if (!owner)
                return;
            // Looked up again by name, so the current script is used, and nothing happens if it
            // has been removed.
            for (const ProjectScript& script : owner->project().scripts)
                if (script.name == name) {
                    owner->toggleScript(script);
                    return;
                }
        },
        Qt::QueuedConnection);
}

void ScriptListPlaceholder::refresh() {
    const auto owner = workspace_.lock();
    if (!owner)
        return;
    // Blocked so that setting the items and the current item here does not write a selection back
    // to the workspace.
    const QSignalBlocker blocker(list_);
    QList<ProjectScript> shown;
    for (const ProjectScript& script : owner->displayOrder())
        if (!script.isSectionHeading() && !owner->hiddenScriptIDs().contains(script.name))
            shown.append(script);
    // Extra items are deleted from the end, and the rest are reused by index and relabelled.
    while (list_->count() > shown.size())
        delete list_->takeItem(list_->count() - 1);
    const std::optional<QString> selected = owner->selectedScriptID();
    bool selectedActive = false;
    for (qsizetype index = 0; index < shown.size(); ++index) {
        const QString& name = shown[index].name;
        QString text = name;
        if (const auto run = owner->session(name)) {
            if (run->status().kind() != RunStatus::Kind::idle)
                text += QStringLiteral("  · ") + run->status().statusText();
            if (selected == name)
                selectedActive = run->status().isActive();
        }
        QListWidgetItem* item = list_->item(static_cast<int>(index));
        if (!item) {
            item = new QListWidgetItem();
            list_->addItem(item);
        }
        item->setText(text);
        item->setData(kNameRole, name);
        if (selected == name)
            list_->setCurrentItem(item);
    }
    if (!selected)
        list_->setCurrentItem(nullptr);
    // A selected script with no session, or an inactive one, gets Run. With nothing selected, the
    // button is disabled.
    toggle_->setText(selectedActive ? QStringLiteral("Stop") : QStringLiteral("Run"));
    toggle_->setEnabled(selected.has_value());
}

void ScriptListPlaceholder::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The list is transparent, so this fill is what shows behind it.
    painter.fillRect(rect(), Palette::sidebarBackground());
}

} // namespace ploverkit
