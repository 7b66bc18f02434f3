/*
 * Builds the sidebar's header row: the upper-cased title, the hide-all button and the script
 * count, laid out left to right with a stretch between title and button. The button's visibility
 * depends on two flags: isHovered_, set by the pointer events, and hasVisibleScripts_, set by
 * setState. Every change to either flag goes through refreshHideAll, so the button is shown only
 * while both are true. resetHover clears the pointer flag without waiting for a leave event.
 */
#include "Ploverkit/interface/sidebar/ScriptSidebarHeader.h"

#include "Ploverkit/interface/sidebar/SidebarIconButton.h"
#include "Ploverkit/interface/sidebar/SidebarStyle.h"

#include <QHBoxLayout>
#include <QLabel>

namespace ploverkit {

using namespace sidebarstyle;

namespace {

// A style-sheet colour rule in #AARRGGBB form, so the colour's alpha is kept and not only its RGB.
QString colorRule(const QColor& color) {
    return QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb));
}

} // namespace

ScriptSidebarHeader::ScriptSidebarHeader(std::function<void()> hideAll, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("scriptSidebarHeader"));
    setFixedHeight(kHeight);
    // Ignored horizontally, so the sidebar can narrow the header below the labels' natural width.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    title_ = new QLabel(QStringLiteral("Scripts").toUpper());
    title_->setObjectName(QStringLiteral("scriptSidebarTitle"));
    title_->setFont(textFont(10, QFont::Bold, 1.3));
    title_->setStyleSheet(colorRule(textSecondary()));
    hideAll_ = new SidebarIconButton(QStringLiteral("eye.slash"),
                                     QStringLiteral("Hide All Scripts"), std::move(hideAll));
    hideAll_->setObjectName(QStringLiteral("hideAllScriptsButton"));
    hideAll_->setShown(false);
    count_ = new QLabel(QStringLiteral("0"));
    count_->setObjectName(QStringLiteral("scriptCount"));
    count_->setFont(monospacedFont(10, QFont::Medium));
    count_->setStyleSheet(colorRule(textTertiary()));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 0, 14, 0);
    layout->setSpacing(8);
    layout->addWidget(title_);
    // The stretch pushes the button and the count to the right edge.
    layout->addStretch(1);
    layout->addWidget(hideAll_);
    layout->addWidget(count_);
}

void ScriptSidebarHeader::setState(qsizetype scriptCount, bool hasVisibleScripts) {
    count_->setText(QString::number(scriptCount));
    hasVisibleScripts_ = hasVisibleScripts;
    refreshHideAll();
}

void ScriptSidebarHeader::resetHover() {
    isHovered_ = false;
    refreshHideAll();
}

void ScriptSidebarHeader::refreshHideAll() {
    hideAll_->setShown(isHovered_ && hasVisibleScripts_);
}

void ScriptSidebarHeader::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    isHovered_ = true;
    refreshHideAll();
}

void ScriptSidebarHeader::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    isHovered_ = false;
    refreshHideAll();
}

} // namespace ploverkit
