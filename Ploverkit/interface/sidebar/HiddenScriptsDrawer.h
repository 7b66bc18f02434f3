#pragma once

#include "Ploverkit/projects/ProjectScript.h"

#include <QHash>
#include <QList>
#include <QPropertyAnimation>
#include <QWidget>
#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace ploverkit {

class HiddenScriptRow;
class HiddenScriptsToggleBar;
class ShowAllScriptsRow;

// The collapsible drawer at the bottom of the sidebar while scripts are hidden: a bar that
// counts them and, expanded, a list above it to show them again one by one or, when
// several are hidden and the sidebar offers it, all at once. The sidebar owns the expanded
// flag; the drawer reads it and asks to change it.
class HiddenScriptsDrawer final : public QWidget {
public:
    struct Actions {
        std::function<void(bool)> setExpanded;
        std::function<void(const ProjectScript&)> unhide;
        std::function<void()> unhideAll;
    };

    // The list's height: up to five rows of 37 points 3 apart, padded 8 all round.
    static int listHeight(qsizetype rowCount);

    HiddenScriptsDrawer(Actions actions, QWidget* parent = nullptr);

    // `scripts` are the hidden scripts in display order; `offersShowAll` is whether the
    // sidebar hands in its show-all action.
    void setState(const QList<ProjectScript>& scripts, bool isExpanded, bool offersShowAll);

    bool isExpanded() const { return isExpanded_; }
    const QList<ProjectScript>& scripts() const { return scripts_; }
    // List rows: the hidden scripts, and the show-all row when it shows.
    qsizetype rowCount() const;
    bool showsShowAllRow() const;

    void toggleExpanded();
    void unhideFromDrawer(const ProjectScript& script);
    void showAllFromDrawer();

    HiddenScriptsToggleBar& toggleBar() const { return *toggleBar_; }
    QScrollArea& hiddenList() const { return *list_; }
    ShowAllScriptsRow& showAllRow() const { return *showAllRow_; }
    HiddenScriptRow* row(const QString& name) const { return rows_.value(name); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void reconcileRows();
    void applyListHeight(bool animated);

    Actions actions_;
    QList<ProjectScript> scripts_;
    bool isExpanded_ = false;
    bool offersShowAll_ = false;
    QScrollArea* list_;
    QVBoxLayout* listLayout_;
    ShowAllScriptsRow* showAllRow_;
    QHash<QString, HiddenScriptRow*> rows_;
    HiddenScriptsToggleBar* toggleBar_;
    QPropertyAnimation heightAnimation_;
};

} // namespace ploverkit
