#pragma once

#include "Ploverkit/projects/ProjectScript.h"

#include <QMetaObject>
#include <QStringList>
#include <QWidget>
#include <memory>

class QScrollArea;

namespace ploverkit {

class AllScriptsHiddenView;
class HiddenScriptsDrawer;
class NoScriptsView;
class ProjectWorkspace;
class ScriptListContent;
class ScriptRow;
class ScriptSidebarHeader;

// The left column of a project: its scripts in the user's order under the headings that
// still title a visible script, a drawer of the hidden ones, and placeholders when there
// are no scripts or all are hidden. It keeps only view state (the drawer's expansion and
// the header's hover), redraws after each change the workspace announces, and changes the
// workspace only through its operations.
//
// The list is one stop for Tab, as lists are on the desktop. Its keys act on one row, the
// cursor row: the selected script's, else the first script's, which draws the focus ring.
// Up and Down select the row above or below, Space and Return run or stop the script as
// the row's play button does, and the Menu key and Shift+F10 open the row's menu.
class ScriptSidebar final : public QWidget {
    Q_OBJECT

public:
    enum class Body { noScripts, scriptList, allHidden };

    explicit ScriptSidebar(std::shared_ptr<ProjectWorkspace> workspace, QWidget* parent = nullptr);
    ~ScriptSidebar() override;

    // Shows another workspace; one of another folder starts with fresh view state.
    void setWorkspace(std::shared_ptr<ProjectWorkspace> workspace);
    std::shared_ptr<ProjectWorkspace> workspace() const { return workspace_.lock(); }

    Body body() const { return body_; }
    bool isHiddenExpanded() const { return isHiddenExpanded_; }
    void setHiddenExpanded(bool expanded);
    bool isHeaderHovered() const;

    // The operations the rows, drawer and placeholder call.
    void selectScript(const QString& name);
    void unhideScript(const QString& name);
    void revealAllScripts();

    ScriptSidebarHeader& header() const { return *header_; }
    QScrollArea& scriptList() const { return *list_; }
    HiddenScriptsDrawer& drawer() const { return *drawer_; }
    AllScriptsHiddenView& allHiddenView() const { return *allHidden_; }
    NoScriptsView& noScriptsView() const { return *noScripts_; }
    // The list's built entries top to bottom (rows and headings), and the row of a script
    // once built; entries far below the visible part are built when scrolled to.
    QList<QWidget*> listEntries() const;
    ScriptRow* row(const QString& name) const;
    // The row the keys act on, built and scrolled into view; none without a script row.
    ScriptRow* cursorRow();

    QSize sizeHint() const override { return {320, 480}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

public Q_SLOTS:
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Up (-1) or Down (+1): the selection moves to the previous or next script row, as in
    // a list; headings are passed over.
    void moveSelection(int step);
    // The index in the visible rows of the cursor row, or -1.
    qsizetype cursorIndex() const;
    // Tells the built rows which one draws the ring.
    void refreshFocusRing();
    void refreshList(const QList<ProjectScript>& rows);
    QWidget* makeEntry(const ProjectScript& script);
    void updateEntry(QWidget& entry, qsizetype index) const;
    void showBody(Body body);

    std::weak_ptr<ProjectWorkspace> workspace_;
    QString folderURL_;
    QMetaObject::Connection observer_;
    bool isHiddenExpanded_ = false;
    Body body_ = Body::noScripts;

    ScriptSidebarHeader* header_;
    NoScriptsView* noScripts_;
    QScrollArea* list_;
    ScriptListContent* listContent_;
    AllScriptsHiddenView* allHidden_;
    HiddenScriptsDrawer* drawer_;
    // The visible rows and their keys (kind, which repeat of the name, name), as last shown.
    QList<ProjectScript> rows_;
    QStringList keys_;
};

} // namespace ploverkit
