/*
 * Shows one run as a tray row and keeps it current. The constructor builds the name and state
 * labels, the keyboard mark and the status dot. After that, refresh runs on each changed signal
 * from the session and on a one-second timer, so the running time advances even while the session
 * is quiet. refresh first calls rebuildControl, which swaps the left-hand stop or clear button
 * only when the kind needed changes. durationText and stateLine are static and take `now`, so
 * their text depends only on the session and the time given.
 */
#include "Ploverkit/interface/tray/MenuBarSessionRow.h"

#include "Ploverkit/interface/style/ElidedLabel.h"
#include "Ploverkit/interface/style/InterfaceFonts.h"
#include "Ploverkit/interface/style/Palette.h"
#include "Ploverkit/interface/style/RunStatusColor.h"
#include "Ploverkit/interface/style/Symbols.h"
#include "Ploverkit/interface/tray/MenuBarRowControl.h"
#include "Ploverkit/projects/IsolatedText.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTimer>
#include <QVBoxLayout>

namespace ploverkit {

namespace {

// One tick a second matches the clock's whole-second resolution.
constexpr int kTickMilliseconds = 1000;
constexpr int kDotDiameter = 8;
constexpr int kGlowRadius = 5;

// Whole seconds as hours, minutes and seconds, hours not wrapped.
QString clockText(qint64 seconds) {
    // A negative span, where the end or `now` is before the start, shows as 00:00:00. For example,
    // 3725 gives "01:02:05" and 90000 gives "25:00:00".
    seconds = std::max<qint64>(0, seconds);
    return QString::asprintf("%02lld:%02lld:%02lld", seconds / 3600, (seconds / 60) % 60,
                             seconds % 60);
}

enum ControlKind { noControl, stopControl, clearControl };

// Active is tested first, so an active run always gets stop. A failed run gets clear, and any
// other run gets nothing.
ControlKind controlKindFor(const ScriptRunSession& session) {
    if (session.status().isActive())
        return stopControl;
    if (session.status().kind() == RunStatus::Kind::failed)
        return clearControl;
    return noControl;
}

// The 8-point status dot, glowing while the run is active.
class StatusDot final : public QWidget {
public:
    explicit StatusDot(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("menuBarStatusDot"));
        // 8 + 2 × 5 = 18 on each side, which leaves room for the glow around the dot.
        setFixedSize(kDotDiameter + 2 * kGlowRadius, kDotDiameter + 2 * kGlowRadius);
    }
    void show(std::optional<QColor> color, bool glows) {
        color_ = color;
        glows_ = glows;
        update();
    }
    std::optional<QColor> color() const { return color_; }

protected:
    void paintEvent(QPaintEvent*) override {
        // With no colour nothing is painted, and the widget stays blank but keeps its place in the
        // layout.
        if (!color_)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        if (glows_) {
            // The glow's radius is 4 + 5 = 9, half the widget's width. It stays at 45% opacity out
            // to 40% of that radius, then fades to clear at the edge.
            QRadialGradient glow(centre, kDotDiameter / 2.0 + kGlowRadius);
            glow.setColorAt(0.4, withOpacity(*color_, 0.45));
            glow.setColorAt(1, withOpacity(*color_, 0));
            painter.setPen(Qt::NoPen);
            painter.setBrush(glow);
            painter.drawEllipse(centre, kDotDiameter / 2.0 + kGlowRadius,
                                kDotDiameter / 2.0 + kGlowRadius);
        }
        // The solid dot is painted last, over the glow.
        painter.setPen(Qt::NoPen);
        painter.setBrush(*color_);
        painter.drawEllipse(centre, kDotDiameter / 2.0, kDotDiameter / 2.0);
    }

private:
    std::optional<QColor> color_;
    bool glows_ = false;
};

// The amber keyboard shown while a run waits for input.
class KeyboardMark final : public QWidget {
public:
    explicit KeyboardMark(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("menuBarKeyboard"));
        setFixedSize(14, 14);
        setToolTip(QStringLiteral("Needs Input"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintSymbol(painter, QStringLiteral("keyboard"), QRectF(rect()), Palette::accentAmber(),
                    1.6);
    }
};

} // namespace

MenuBarSessionRow::MenuBarSessionRow(std::shared_ptr<ScriptRunSession> session,
                                     std::function<void()> clear, QWidget* parent)
    : QWidget(parent)
    , session_(std::move(session))
    , clear_(std::move(clear))
    , name_(new ElidedLabel(this, Qt::ElideMiddle))
    , state_(new QLabel(this))
    , keyboard_(new KeyboardMark(this))
    , dot_(new StatusDot(this))
    , ticker_(new QTimer(this)) {
    setObjectName(QStringLiteral("menuBarSessionRow"));
    setFixedHeight(kHeight);
    name_->setObjectName(QStringLiteral("menuBarRowName"));
    name_->setTextFormat(Qt::PlainText);
    name_->setFont(InterfaceFonts::monospaced(12, QFont::DemiBold));
    state_->setObjectName(QStringLiteral("menuBarRowState"));
    state_->setTextFormat(Qt::PlainText);
    state_->setFont(InterfaceFonts::monospaced(10));

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->addStretch(1);
    texts->addWidget(name_);
    texts->addWidget(state_);
    texts->addStretch(1);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(10);
    row->addLayout(texts, 1);
    row->addWidget(keyboard_, 0, Qt::AlignVCenter);
    row->addWidget(dot_, 0, Qt::AlignVCenter);

    // The row is the connection's context, so the session's signals stop reaching it once the row
    // is destroyed.
    connect(session_.get(), &ScriptRunSession::changed, this, &MenuBarSessionRow::refresh);
    connect(ticker_, &QTimer::timeout, this, &MenuBarSessionRow::refresh);
    ticker_->start(kTickMilliseconds);
    // Filled once now, before any signal or tick arrives.
    refresh();
}

MenuBarSessionRow::~MenuBarSessionRow() = default;

QString MenuBarSessionRow::durationText(const ScriptRunSession& session, const QDateTime& now) {
    // The project terminal counts from its current command's start; every other run counts from
    // the run's start.
    const std::optional<QDateTime> start = session.kind() == ScriptRunSession::Kind::shell
                                               ? session.commandStartedAt()
                                               : session.startedAt();
    if (!start)
        return QStringLiteral("00:00:00");
    QDateTime end = now;
    // An active run, or an ended one with no recorded end, counts up to `now`.
    if (!session.status().isActive() && session.endedAt())
        end = *session.endedAt();
    // Whole seconds, truncated toward zero.
    return clockText(start->msecsTo(end) / 1000);
}

QString MenuBarSessionRow::stateLine(const ScriptRunSession& session, const QDateTime& now) {
    // Waiting for input replaces the status word, even while the run is active.
    const QString word =
        session.isWaitingForInput() ? QStringLiteral("Needs Input") : session.status().statusText();
    return word + QStringLiteral(" · ") + durationText(session, now);
}

QString MenuBarSessionRow::nameText() const {
    return name_->text();
}

QString MenuBarSessionRow::stateText() const {
    return state_->text();
}

bool MenuBarSessionRow::showsKeyboard() const {
    return !keyboard_->isHidden();
}

QColor MenuBarSessionRow::dotColor() const {
    // Transparent when the dot has no colour.
    return static_cast<StatusDot*>(dot_)->color().value_or(Qt::transparent);
}

void MenuBarSessionRow::rebuildControl() {
    const ControlKind kind = controlKindFor(*session_);
    // controlKind_ starts at -1, so the first call always builds. Later calls leave an unchanged
    // control alone, which keeps its hover state.
    if (kind == controlKind_)
        return;
    controlKind_ = kind;
    if (control_) {
        // Possibly inside the control's own click: let it finish first.
        control_->hide();
        // Hidden at once, but deleted later, because this may run inside the old control's clicked
        // handler.
        control_->deleteLater();
        control_ = nullptr;
    }
    if (kind == noControl)
        return;
    const bool isTerminal = session_->kind() == ScriptRunSession::Kind::shell;
    if (kind == stopControl) {
        control_ = new MenuBarRowControl(QStringLiteral("stop.fill"), SystemColors::red(),
                                         isTerminal ? QStringLiteral("Interrupt Terminal Command")
                                                    : QStringLiteral("Stop ") +
                                                          isolatedText(session_->script().name),
                                         this);
        // The click handler holds only a weak reference, so the connection doesn't keep the
        // session alive by itself.
        std::weak_ptr<ScriptRunSession> weak = session_;
        connect(control_, &QAbstractButton::clicked, this, [weak] {
            if (auto strong = weak.lock())
                strong->stopRun();
        });
    } else {
        control_ = new MenuBarRowControl(QStringLiteral("xmark"), Palette::textSecondary(),
                                         QStringLiteral("Clear Failed Run"), this);
        // An empty `clear` makes the button do nothing.
        connect(control_, &QAbstractButton::clicked, this, [this] {
            if (clear_)
                clear_();
        });
    }
    // Index 0 places the control at the row's left, before the texts.
    static_cast<QHBoxLayout*>(layout())->insertWidget(0, control_, 0, Qt::AlignVCenter);
}

void MenuBarSessionRow::refresh() {
    // The control is rebuilt before the texts, so a status change updates the button and the
    // labels in the same pass.
    rebuildControl();
    const bool isTerminal = session_->kind() == ScriptRunSession::Kind::shell;
    name_->setText(isTerminal ? QStringLiteral("Terminal") : isolatedText(session_->script().name));
    const bool waiting = session_->isWaitingForInput();
    state_->setText(stateLine(*session_, QDateTime::currentDateTime()));
    QPalette statePalette = state_->palette();
    // The state line turns amber while the run waits for input.
    statePalette.setColor(QPalette::WindowText,
                          waiting ? Palette::accentAmber() : Palette::textSecondary());
    state_->setPalette(statePalette);
    QPalette namePalette = name_->palette();
    namePalette.setColor(QPalette::WindowText, Palette::textPrimary());
    name_->setPalette(namePalette);
    keyboard_->setVisible(waiting);
    const RunStatus status = session_->status();
    // The dot glows only while the run is active.
    static_cast<StatusDot*>(dot_)->show(runStatusColor(status), status.isActive());
    dot_->setToolTip(status.statusText());
    update();
}

void MenuBarSessionRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), 9, 9);
    // The row's backdrop is a faint white rounded rectangle with a radius of 9, at 4.5% opacity.
    painter.fillPath(background, withOpacity(Qt::white, 0.045));
}

} // namespace ploverkit
