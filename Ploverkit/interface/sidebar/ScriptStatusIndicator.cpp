/*
 * Draws a script row's status dot and keeps its tooltip and accessible name matched to the same
 * status. setState stores the status and the waiting flag, sets both texts from helpText and
 * schedules a repaint. paintEvent then asks color for the fill and draws either a filled dot or a
 * hollow ring. Both draw over the same shadow.
 */
#include "Ploverkit/interface/sidebar/ScriptStatusIndicator.h"

#include "Ploverkit/interface/sidebar/SidebarStyle.h"
#include "Ploverkit/interface/style/RunStatusColor.h"

#include <QPainter>

namespace ploverkit {

using namespace sidebarstyle;

ScriptStatusIndicator::ScriptStatusIndicator(QWidget* parent)
    : QWidget(parent) {
    // Two points more than the dot below it for its shadow.
    setFixedSize(kDiameter, kDiameter + 2);
    // Sets the tooltip from the start, so a new dot reads "Not Run".
    setState(RunStatus::idle(), false);
}

std::optional<QColor> ScriptStatusIndicator::color(RunStatus status, bool isWaitingForInput) {
    if (isWaitingForInput)
        return accentAmber();
    return runStatusColor(status);
}

QString ScriptStatusIndicator::helpText(RunStatus status, bool isWaitingForInput) {
    if (isWaitingForInput)
        return QStringLiteral("Needs Input");
    switch (status.kind()) {
    case RunStatus::Kind::failed:
        // The exit code goes into the text: a run that exited with 2 reads "Failed (2)".
        return QStringLiteral("Failed (%1)").arg(status.exitCode());
    case RunStatus::Kind::idle:
        return QStringLiteral("Not Run");
    case RunStatus::Kind::starting:
        return QStringLiteral("Starting");
    case RunStatus::Kind::running:
        return QStringLiteral("Running");
    case RunStatus::Kind::stopping:
        return QStringLiteral("Stopping");
    case RunStatus::Kind::succeeded:
        return QStringLiteral("Done");
    case RunStatus::Kind::stopped:
        return QStringLiteral("Stopped");
    }
    // Reached only for a kind outside the listed enumerators, which leaves the tooltip and name
    // empty.
    return {};
}

void ScriptStatusIndicator::setState(RunStatus status, bool isWaitingForInput) {
    status_ = status;
    isWaitingForInput_ = isWaitingForInput;
    const QString help = helpText(status, isWaitingForInput);
    setToolTip(help);
    setAccessibleName(help);
    update();
}

void ScriptStatusIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF dot(0, 0, kDiameter, kDiameter);
    // The shadow: black at 0.22, one point down, slightly soft.
    painter.setPen(Qt::NoPen);
    // A softer ellipse half a point larger on each side goes under the darker one, which gives the
    // shadow its blurred edge.
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.12f));
    painter.drawEllipse(dot.translated(0, 1).adjusted(-0.5, -0.5, 0.5, 0.5));
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.22f));
    painter.drawEllipse(dot.translated(0, 1));
    const std::optional<QColor> fill = color(status_, isWaitingForInput_);
    if (fill) {
        painter.setBrush(*fill);
        painter.drawEllipse(dot);
        return;
    }
    // Not run: a hollow dot, a faint fill inside a faint white ring.
    painter.setBrush(white(0.015));
    painter.setPen(QPen(white(0.13), 1));
    // Inset by half a point so the 1-point pen stays inside the 7-point box.
    painter.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace ploverkit
