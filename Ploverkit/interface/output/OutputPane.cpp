/*
 * Keeps the output pane's column to at most two widgets, a header at index 0 and the content below
 * it, matched to the workspace's state. refresh runs once at construction and again on each
 * workspace change. It gives the visible project terminal precedence over the selected script.
 * place rebuilds a slot only when the wanted Identity (kind, session pointer, text) differs from
 * the recorded one. headerIdentity_ and contentIdentity_ must therefore always describe what
 * header_ and content_ hold.
 */
#include "Ploverkit/interface/output/OutputPane.h"

#include "Ploverkit/interface/output/ObservedOutputHeader.h"
#include "Ploverkit/interface/output/ObservedOutputView.h"
#include "Ploverkit/interface/output/TerminalHeader.h"
#include "Ploverkit/interface/style/InterfaceFonts.h"
#include "Ploverkit/interface/style/Palette.h"
#include "Ploverkit/interface/style/Symbols.h"
#include "Ploverkit/interface/terminal/TerminalScreenView.h"
#include "Ploverkit/model/ProjectWorkspace.h"
#include "Ploverkit/projects/IsolatedText.h"
#include "Ploverkit/projects/ScriptRunArguments.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace ploverkit {

namespace {

// The kinds an Identity records; none must stay first, since a default Identity has kind 0 and
// place treats that kind as an empty slot.
enum Kind { none, terminalHeader, runHeader, titleHeader, terminal, run, hint, placeholder };

// Plain text so that script names and commands are never read as markup; the colour goes through
// the palette's WindowText role.
QLabel* makeLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// Built without a parent; insertWidget in place reparents it into the pane. The trailing stretch
// keeps the command and caption at the top.
QWidget* makeCommandHint(const QString& line) {
    auto* hint = new QWidget();
    hint->setObjectName(QStringLiteral("commandHint"));
    auto* column = new QVBoxLayout(hint);
    column->setContentsMargins(12, 8, 12, 18);
    column->setSpacing(10);
    auto* command = makeLabel(line, InterfaceFonts::monospaced(13), Palette::textSecondary(), hint);
    command->setObjectName(QStringLiteral("commandHintLine"));
    command->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(command);
    column->addWidget(makeLabel(QStringLiteral("Press play to start the script."),
                                InterfaceFonts::text(InterfaceFonts::kCaption),
                                Palette::textTertiary(), hint));
    column->addStretch(1);
    return hint;
}

// The equal stretches above and below centre the symbol, title and description vertically.
QWidget* makePlaceholder() {
    auto* placeholder = new QWidget();
    placeholder->setObjectName(QStringLiteral("selectScriptPlaceholder"));
    auto* column = new QVBoxLayout(placeholder);
    column->setSpacing(8);
    column->addStretch(1);
    auto* symbol =
        new SymbolView(QStringLiteral("terminal"), 40, Palette::textSecondary(), placeholder);
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    column->addSpacing(4);
    auto* title = makeLabel(QStringLiteral("Select a Script"),
                            InterfaceFonts::text(InterfaceFonts::kTitle, QFont::Bold),
                            Palette::textSecondary(), placeholder);
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* description = makeLabel(QStringLiteral("Choose a script to view its command and output."),
                                  InterfaceFonts::text(InterfaceFonts::kCallout),
                                  Palette::textSecondary(), placeholder);
    description->setAlignment(Qt::AlignCenter);
    description->setWordWrap(true);
    column->addWidget(description);
    column->addStretch(1);
    return placeholder;
}

QWidget* makeProjectTerminal(const std::shared_ptr<ScriptRunSession>& shell) {
    auto* padded = new QWidget();
    padded->setObjectName(QStringLiteral("projectTerminal"));
    auto* layout = new QVBoxLayout(padded);
    layout->setContentsMargins(terminalPadding());
    // The aliasing shared_ptr points at the session's screen but shares the session's ownership,
    // so the view keeps the whole session alive while it holds the screen.
    layout->addWidget(new TerminalScreenView(
        std::shared_ptr<TerminalScreen>(shell, &shell->screen()), true, padded));
    return padded;
}

} // namespace

// Relies on scriptRunArguments returning at least one argument; only the last one, the script's
// name, goes through isolatedText before everything is joined with single spaces after "$ " and
// the manager.
QString commandHintText(const QString& manager, const QString& script) {
    QStringList arguments = scriptRunArguments(script);
    arguments.last() = isolatedText(arguments.last());
    return QStringLiteral("$ ") + manager + u' ' + arguments.join(u' ');
}

OutputPane::OutputPane(std::shared_ptr<ProjectWorkspace> workspace, QWidget* parent)
    : QWidget(parent)
    , workspace_(workspace)
    , column_(new QVBoxLayout(this)) {
    // Zero margins and spacing keep the header flush with the content; the minimum width of 360
    // bounds how far the pane can shrink.
    setObjectName(QStringLiteral("outputPane"));
    setMinimumWidth(360);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    // Connected before the first refresh, so no workspace change is missed between building and
    // listening.
    connect(workspace.get(), &ProjectWorkspace::changed, this, &OutputPane::refresh);
    refresh();
}

OutputPane::~OutputPane() = default;

template <typename Make>
void OutputPane::place(QPointer<QWidget>& slot, Identity& shown, const Identity& wanted, int index,
                       Make make) {
    // Keeping the same widget preserves focus and hover; a QPointer nulled by deletion elsewhere
    // forces a rebuild even when the identity matches.
    if (slot && shown == wanted)
        return;
    if (slot) {
        // Possibly inside one of its own handlers (a Clear click): removed now, deleted later.
        slot->hide();
        column_->removeWidget(slot);
        slot->deleteLater();
        slot = nullptr;
    }
    // Recorded even for none, so a later none matches and nothing is rebuilt.
    shown = wanted;
    // make is not called for none, which is why the empty-header lambda returning nullptr never
    // runs.
    if (wanted.kind == none)
        return;
    QWidget* widget = make();
    // The header at index 0 gets stretch 0 and any later widget gets stretch 1, so the content
    // takes the spare height.
    column_->insertWidget(index, widget, index == 0 ? 0 : 1);
    slot = widget;
}

void OutputPane::refresh() {
    const auto workspace = workspace_.lock();
    // The pane may outlive its workspace; it then keeps whatever it last showed.
    if (!workspace)
        return;
    // Both identities are keyed by the shell object, so updates to the same shell keep its header
    // and terminal widgets.
    if (const auto& shell = workspace->terminalSession(); shell && workspace->isTerminalVisible()) {
        place(header_, headerIdentity_, {terminalHeader, shell.get(), {}}, 0,
              [&] { return new TerminalHeader(workspace, shell); });
        place(content_, contentIdentity_, {terminal, shell.get(), {}}, 1,
              [&] { return makeProjectTerminal(shell); });
        return;
    }

    const std::optional<ProjectScript> script = workspace->selectedScript();
    const std::shared_ptr<ScriptRunSession> session = workspace->selectedSession();
    // A session without a selected script falls to the last branch: no header, with the run's view
    // at index 0.
    if (script && session) {
        place(header_, headerIdentity_, {runHeader, session.get(), {}}, 0,
              [&] { return new ObservedOutputHeader(workspace, session); });
    } else if (script) {
        // Keyed by the script's name rather than an object, so selecting a script with another
        // name rebuilds the title.
        place(header_, headerIdentity_, {titleHeader, nullptr, script->name}, 0, [&] {
            auto* header = new OutputHeader();
            header->setTitle(isolatedText(script->name));
            return header;
        });
    } else {
        place(header_, headerIdentity_, {}, 0, [] { return nullptr; });
    }
    // Read after the header is placed, so the content goes right below a header or at the top when
    // there is none.
    const int contentIndex = header_ ? 1 : 0;

    if (session) {
        place(content_, contentIdentity_, {run, session.get(), {}}, contentIndex,
              [&] { return new ObservedOutputView(session); });
        return;
    }
    // A manager override, when set, wins over the one detected for the project.
    const std::optional<PackageManager> manager = workspace->managerOverride()
                                                      ? workspace->managerOverride()
                                                      : workspace->project().detectedManager;
    if (script && manager) {
        // The whole line is part of the identity, so a change of manager or script name rebuilds
        // the hint.
        const QString line = commandHintText(rawValue(*manager), script->name);
        place(content_, contentIdentity_, {hint, nullptr, line}, contentIndex,
              [&] { return makeCommandHint(line); });
        return;
    }
    // Also reached when a script is selected but no manager is known, since no command line can be
    // shown then.
    place(content_, contentIdentity_, {placeholder, nullptr, {}}, contentIndex,
          [] { return makePlaceholder(); });
}

void OutputPane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Fills the whole rect with the output background, since a plain QWidget does not paint its
    // own.
    painter.fillRect(rect(), Palette::outputBackground());
}

} // namespace ploverkit
