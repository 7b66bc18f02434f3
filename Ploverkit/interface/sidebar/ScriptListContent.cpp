/*
 * Lays out a column of keyed entries at precomputed tops and builds their widgets through the
 * Factory only as they near the viewport. setEntries recomputes the tops and total height, drops
 * the widgets of vanished keys and refreshes built ones through the Updater. Scrolling, viewport
 * resizes and the widget's own resizes all call buildVisibleEntries, and its own resizes also
 * re-place widgets at the new width. Widgets are stored by key, so each key stands for one entry.
 */
#include "Ploverkit/interface/sidebar/ScriptListContent.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <algorithm>

namespace ploverkit {

ScriptListContent::ScriptListContent(QScrollArea& area, Factory make, Updater update)
    : area_(area)
    , make_(std::move(make))
    , update_(std::move(update)) {
    setObjectName(QStringLiteral("scriptListContent"));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    connect(area.verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { buildVisibleEntries(); });
    // The content keeps its height when only the view grows (a taller window, a drawer that
    // closes), so its own resize never says that more of the list came into view.
    area.viewport()->installEventFilter(this);
}

bool ScriptListContent::eventFilter(QObject* watched, QEvent* event) {
    // The filter only watches, and returning the base result lets the viewport handle its resize
    // as usual.
    if (watched == area_.viewport() && event->type() == QEvent::Resize)
        buildVisibleEntries();
    return QWidget::eventFilter(watched, event);
}

void ScriptListContent::setEntries(QList<Entry> entries) {
    QSet<QString> keys;
    for (const Entry& entry : entries)
        keys.insert(entry.key);
    for (auto found = widgets_.begin(); found != widgets_.end();) {
        if (keys.contains(found.key())) {
            ++found;
            continue;
        }
        found.value()->hide();
        found.value()->deleteLater();
        found = widgets_.erase(found);
    }
    entries_ = std::move(entries);
    tops_.clear();
    int top = 0;
    for (const Entry& entry : std::as_const(entries_)) {
        tops_.append(top);
        top += entry.height + kSpacing;
    }
    // For example, heights 37 and 37 give tops 0 and 40, top ends at 80, and the total is 80 - 3 +
    // 12 = 89. No entries give just 12.
    totalHeight_ = entries_.isEmpty() ? kBottomMargin : top - kSpacing + kBottomMargin;
    setFixedHeight(totalHeight_);
    for (qsizetype index = 0; index < entries_.size(); ++index)
        if (QWidget* built = widgets_.value(entries_[index].key))
            update_(*built, index);
    placeEntries();
    buildVisibleEntries();
}

QList<QWidget*> ScriptListContent::widgets() const {
    QList<QWidget*> built;
    for (const Entry& entry : entries_)
        if (QWidget* widget = widgets_.value(entry.key))
            built.append(widget);
    return built;
}

void ScriptListContent::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeEntries();
    buildVisibleEntries();
}

void ScriptListContent::placeEntries() {
    const int entryWidth = std::max(0, width() - 2 * kSideMargin);
    for (qsizetype index = 0; index < entries_.size(); ++index)
        if (QWidget* built = widgets_.value(entries_[index].key))
            built->setGeometry(kSideMargin, tops_[index], entryWidth, entries_[index].height);
}

void ScriptListContent::buildVisibleEntries() {
    // What shows, and one screenful above and below it, so scrolling finds rows ready.
    const int viewport = std::max(area_.viewport()->height(), 1);
    const int from = area_.verticalScrollBar()->value() - viewport;
    const int to = area_.verticalScrollBar()->value() + 2 * viewport;
    // upper_bound finds the first entry starting after `from`, and one step back is the entry that
    // may straddle it. Take a 400-high view scrolled to 1000 with entries 40 apart: from is 600,
    // building starts at the entry at 600 and runs through tops up to 1800.
    const auto first = std::upper_bound(tops_.begin(), tops_.end(), from) - tops_.begin();
    const int entryWidth = std::max(0, width() - 2 * kSideMargin);
    for (qsizetype index = std::max<qsizetype>(first - 1, 0);
         index < entries_.size() && tops_[index] <= to; ++index) {
        const Entry& entry = entries_[index];
        if (widgets_.contains(entry.key))
            continue;
        QWidget* built = make_(index);
        built->setParent(this);
        update_(*built, index);
        built->setGeometry(kSideMargin, tops_[index], entryWidth, entry.height);
        built->show();
        widgets_.insert(entry.key, built);
    }
}

void ScriptListContent::ensureEntryVisible(qsizetype index) {
    if (index < 0 || index >= tops_.size())
        return;
    const int half = entries_[index].height / 2;
    // Aims at the entry's middle with a margin of half its height plus the spacing. A 37-high
    // entry gives y = top + 18 and a margin of 21, so the whole entry and its gap come into view.
    area_.ensureVisible(0, tops_[index] + half, 0, half + kSpacing);
}

} // namespace ploverkit
