/*
 * Keeps a list of hidden-script rows in step with what the sidebar hands to setState, and animates
 * that list open or shut above the toggle bar. setState stores the scripts and flags,
 * reconcileRows reuses, creates or retires one row per name, and applyListHeight sizes the list,
 * either at once or through heightAnimation_, whose finished handler settles the end state. Clicks
 * go out only through the Actions callbacks; isExpanded_ changes only when the next setState
 * arrives.
 */
#include "Ploverkit/interface/sidebar/HiddenScriptsDrawer.h"

#include "Ploverkit/interface/sidebar/DrawerAnimation.h"
#include "Ploverkit/interface/sidebar/HiddenScriptRow.h"
#include "Ploverkit/interface/sidebar/HiddenScriptsToggleBar.h"
#include "Ploverkit/interface/sidebar/ShowAllScriptsRow.h"
#include "Ploverkit/interface/sidebar/SidebarScrollArea.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace ploverkit {

int HiddenScriptsDrawer::listHeight(qsizetype rowCount) {
    // Each row counts 40. For example, 2 rows give 40 * 2 + 13 = 93. Seven rows are capped at 5
    // and give 213, and past that the list scrolls.
    return 40 * int(std::min<qsizetype>(rowCount, 5)) + 13;
}

HiddenScriptsDrawer::HiddenScriptsDrawer(Actions actions, QWidget* parent)
    : QWidget(parent)
    , actions_(std::move(actions)) {
    setObjectName(QStringLiteral("hiddenScriptsDrawer"));
    // An Ignored width lets the sidebar set the width whatever the rows contain.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    list_ = makeSidebarScrollArea(this);
    list_->setObjectName(QStringLiteral("hiddenScriptsList"));
    auto* content = new QWidget;
    listLayout_ = new QVBoxLayout(content);
    listLayout_->setContentsMargins(8, 8, 8, 8);
    listLayout_->setSpacing(3);
    // The show-all row sits at index 0 of the list layout, so reconcileRows inserts script rows
    // from index 1 and the stretch stays last.
    showAllRow_ = new ShowAllScriptsRow([this] { showAllFromDrawer(); });
    listLayout_->addWidget(showAllRow_);
    listLayout_->addStretch(1);
    list_->setWidget(content);
    list_->hide();

    toggleBar_ = new HiddenScriptsToggleBar;
    connect(toggleBar_, &QAbstractButton::clicked, this, [this] { toggleExpanded(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(list_);
    layout->addWidget(toggleBar_);

    heightAnimation_.setTargetObject(list_);
    heightAnimation_.setPropertyName("maximumHeight");
    heightAnimation_.setDuration(kDrawerAnimationMs);
    heightAnimation_.setEasingCurve(QEasingCurve::InOutQuad);
    // The animation moves only maximumHeight. Once open, the fixed height keeps the list at full
    // size; once shut, the list is hidden and only the bar remains.
    connect(&heightAnimation_, &QPropertyAnimation::finished, this, [this] {
        if (isExpanded_)
            list_->setFixedHeight(listHeight(rowCount()));
        else
            list_->hide();
    });
}

qsizetype HiddenScriptsDrawer::rowCount() const {
    return scripts_.size() + (showsShowAllRow() ? 1 : 0);
}

bool HiddenScriptsDrawer::showsShowAllRow() const {
    return offersShowAll_ && scripts_.size() >= 2;
}

void HiddenScriptsDrawer::setState(const QList<ProjectScript>& scripts, bool isExpanded,
                                   bool offersShowAll) {
    // Compared before the new flag is stored, so only a real flip can animate. A change to the
    // scripts alone resizes at once.
    const bool expansionChanged = isExpanded != isExpanded_;
    scripts_ = scripts;
    isExpanded_ = isExpanded;
    offersShowAll_ = offersShowAll;
    reconcileRows();
    toggleBar_->setState(scripts_.size(), isExpanded_);
    applyListHeight(expansionChanged && isInsideDrawerAnimation() && isVisible());
}

void HiddenScriptsDrawer::reconcileRows() {
    QHash<QString, HiddenScriptRow*> kept;
    showAllRow_->setVisible(showsShowAllRow());
    int position = 1;
    for (const ProjectScript& script : scripts_) {
        // A name seen twice keeps only its first row.
        if (kept.contains(script.name))
            continue;
        HiddenScriptRow* row = rows_.take(script.name);
        if (!row) {
            const QString name = script.name;
            // The row holds the name, not the script, and looks it up in scripts_ at click time.
            // It passes on the latest copy and does nothing once that name is gone.
            row = new HiddenScriptRow([this, name] {
                for (const ProjectScript& candidate : scripts_)
                    if (candidate.name == name)
                        return unhideFromDrawer(candidate);
            });
        }
        row->setScript(script);
        listLayout_->insertWidget(position++, row);
        kept.insert(script.name, row);
    }
    // A row that is gone may be the one whose click got here: it goes on a later turn.
    for (HiddenScriptRow* gone : std::as_const(rows_)) {
        gone->hide();
        listLayout_->removeWidget(gone);
        gone->deleteLater();
    }
    rows_ = std::move(kept);
}

void HiddenScriptsDrawer::applyListHeight(bool animated) {
    const int full = listHeight(rowCount());
    // setFixedHeight also sets a minimum, and clearing it lets the maximumHeight animation shrink
    // the list.
    list_->setMinimumHeight(0);
    heightAnimation_.stop();
    if (!animated) {
        list_->setFixedHeight(full);
        list_->setVisible(isExpanded_);
        return;
    }
    list_->show();
    // Opening always grows from 0. Closing starts from the current height, which may be part-way
    // if an opening was just stopped.
    heightAnimation_.setStartValue(isExpanded_ ? 0 : list_->height());
    heightAnimation_.setEndValue(isExpanded_ ? full : 0);
    heightAnimation_.start();
}

void HiddenScriptsDrawer::toggleExpanded() {
    withDrawerAnimation([this] {
        if (actions_.setExpanded)
            actions_.setExpanded(!isExpanded_);
    });
}

void HiddenScriptsDrawer::unhideFromDrawer(const ProjectScript& script) {
    // The unhide redraws the sidebar and with it this drawer: count before.
    const bool wasOnlyScript = scripts_.size() == 1;
    if (actions_.unhide)
        actions_.unhide(script);
    if (wasOnlyScript && actions_.setExpanded)
        actions_.setExpanded(false);
}

void HiddenScriptsDrawer::showAllFromDrawer() {
    // Collapses first and then asks to unhide all. unhideAll is called only while the sidebar
    // offers show-all.
    if (actions_.setExpanded)
        actions_.setExpanded(false);
    if (offersShowAll_ && actions_.unhideAll)
        actions_.unhideAll();
}

void HiddenScriptsDrawer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A 22% black wash over the whole drawer, behind the list and the bar.
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.22f));
}

} // namespace ploverkit
