/*
 * Builds the sidebar row for a hidden script: an eye-slash symbol beside the name, and three ways
 * to unhide it. These are a left click released inside the row, an activation key while the row
 * has focus, or the eye button that appears only while the pointer is over the row. Hover drives
 * both the Fade behind the background and the button's visibility.
 */
#include "Ploverkit/interface/sidebar/HiddenScriptRow.h"

#include "Ploverkit/interface/shared/KeyboardActivation.h"
#include "Ploverkit/interface/shared/ProjectNaming.h"
#include "Ploverkit/interface/sidebar/SidebarIconButton.h"
#include "Ploverkit/interface/sidebar/SidebarStyle.h"
#include "Ploverkit/interface/style/ElidedLabel.h"
#include "Ploverkit/interface/style/Fade.h"
#include "Ploverkit/interface/style/FocusRing.h"
#include "Ploverkit/interface/style/Symbols.h"
#include "Ploverkit/projects/IsolatedText.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace ploverkit {

using namespace sidebarstyle;

HiddenScriptRow::HiddenScriptRow(std::function<void()> unhide, QWidget* parent)
    : QWidget(parent)
    , unhide_(std::move(unhide))
    , hover_(new Fade(*this, 140)) {
    setObjectName(QStringLiteral("hiddenScriptRow"));
    setFixedHeight(kHeight);
    // Ignoring width lets the row take the sidebar's width rather than the width of the name.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(8);
    layout->addWidget(
        new SymbolView(QStringLiteral("eye.slash"), 12, QSize(28, 24), textTertiary(), 1.3));
    name_ = makeRowNameLabel(monospacedFont(12), textPrimary());
    name_->setObjectName(QStringLiteral("hiddenScriptName"));
    // Stretch 1 gives the name all spare width, which pushes the button to the right edge.
    layout->addWidget(name_, 1);
    showButton_ =
        new SidebarIconButton(QStringLiteral("eye"), QStringLiteral("Show Script"), [this] {
            if (unhide_)
                unhide_();
        });
    showButton_->setObjectName(QStringLiteral("showScriptButton"));
    // The button starts hidden; pointer enter and leave switch it.
    showButton_->setShown(false);
    layout->addWidget(showButton_);
}

void HiddenScriptRow::setScript(const ProjectScript& script) {
    script_ = script;
    // The shown name and the tooltip go through isolatedText, and the tooltip also through
    // literalToolTip, so a name with markup shows as typed. The accessible name uses the name as
    // it is.
    name_->setText(isolatedText(script.name));
    setToolTip(literalToolTip(QStringLiteral("Show ") + isolatedText(script.name)));
    setAccessibleName(QStringLiteral("Show ") + script.name);
}

bool HiddenScriptRow::isHovered() const {
    return hover_->isOn();
}

void HiddenScriptRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hover_->setOn(true);
    showButton_->setShown(true);
}

void HiddenScriptRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hover_->setOn(false);
    showButton_->setShown(false);
}

void HiddenScriptRow::mousePressEvent(QMouseEvent* event) {
    // Only a left press arms a click, and any other press disarms it. The press is accepted so it
    // does not go on to the parent.
    isPressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void HiddenScriptRow::mouseReleaseEvent(QMouseEvent* event) {
    // Both the press and the release must be left-button and the release must land inside the row,
    // so dragging out before letting go cancels the click. The flag is cleared before unhide runs.
    const bool click = isPressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    isPressed_ = false;
    event->accept();
    if (click && unhide_)
        unhide_();
}

void HiddenScriptRow::keyPressEvent(QKeyEvent* event) {
    if (isActivationKey(*event)) {
        // An activation key is accepted and unhides the row. Every other key goes to the default
        // handling.
        event->accept();
        if (unhide_)
            unhide_();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HiddenScriptRow::paintEvent(QPaintEvent*) {
    const double hover = hover_->value();
    const bool ring = FocusRing::isShownOn(*this);
    // At rest and without focus nothing is painted, so the sidebar's background shows through.
    if (hover <= 0 && !ring)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The background alpha follows the fade from 0 to 0.06.
    painter.setBrush(white(0.06 * hover));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    if (ring)
        FocusRing::paint(painter, QRectF(rect()), 8);
}

} // namespace ploverkit
