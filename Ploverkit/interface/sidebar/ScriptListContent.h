#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class QScrollArea;

namespace ploverkit {

// The inside of the sidebar's scrolling list: a column of entries of known heights, 3
// apart, padded 8 left and right and 12 at the bottom. An entry's widget is built only
// once it comes near the visible part of the list, so a project with hundreds of scripts
// costs only the rows on screen; built widgets are kept, positioned and updated until their
// entry goes away.
class ScriptListContent final : public QWidget {
public:
    static constexpr int kSpacing = 3;
    static constexpr int kSideMargin = 8;
    static constexpr int kBottomMargin = 12;

    struct Entry {
        QString key;
        int height = 0;
    };
    // Builds the widget of entry `index`, and brings a built one up to date.
    using Factory = std::function<QWidget*(qsizetype index)>;
    using Updater = std::function<void(QWidget& widget, qsizetype index)>;

    ScriptListContent(QScrollArea& area, Factory make, Updater update);

    // Replaces the entries: widgets of keys that are gone are removed (deleted on a later
    // turn, as one of them may be running the handler that got here), the others updated.
    void setEntries(QList<Entry> entries);

    // The built widget of `key`, or none.
    QWidget* widget(const QString& key) const { return widgets_.value(key); }
    // The built widgets, top to bottom.
    QList<QWidget*> widgets() const;
    // Scrolls the list so that entry `index` is in view.
    void ensureEntryVisible(qsizetype index);

    QSize sizeHint() const override { return {0, totalHeight_}; }
    QSize minimumSizeHint() const override { return {0, totalHeight_}; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeEntries();
    void buildVisibleEntries();

    QScrollArea& area_;
    Factory make_;
    Updater update_;
    QList<Entry> entries_;
    QList<int> tops_;
    int totalHeight_ = 0;
    QHash<QString, QWidget*> widgets_;
};

} // namespace ploverkit
