#pragma once

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QString>

namespace ploverkit::test {

// What a person sees of a menu: one line per present item, "✓ " before a marked one, its
// shortcut after a tab, " (disabled)" after a disabled one, "---" for a divider, and a
// submenu's items indented below its title.
inline QString describeMenu(const QMenu& menu, const QString& indent = {}) {
    QString text;
    for (QAction* action : menu.actions()) {
        if (!action->isVisible())
            continue;
        if (action->isSeparator()) {
            text += indent + QStringLiteral("---\n");
            continue;
        }
        QString line = indent;
        if (action->isChecked())
            line += QStringLiteral("✓ ");
        line += action->text();
        if (!action->shortcut().isEmpty())
            line += u'\t' + action->shortcut().toString(QKeySequence::PortableText);
        if (!action->isEnabled())
            line += QStringLiteral(" (disabled)");
        text += line + u'\n';
        if (action->menu())
            text += describeMenu(*action->menu(), indent + QStringLiteral("  "));
    }
    return text;
}

// The menu of `bar` titled `title`, or null.
inline QMenu* menuTitled(const QMenuBar& bar, const QString& title) {
    for (QAction* action : bar.actions())
        if (action->menu() && QString(action->text()).remove(u'&') == title) // mnemonic
            return action->menu();
    return nullptr;
}

// The present item of `menu` (or of its submenus) titled `title`, or null.
inline QAction* itemTitled(const QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions()) {
        if (!action->isVisible())
            continue;
        if (action->text() == title)
            return action;
        if (action->menu())
            if (QAction* found = itemTitled(*action->menu(), title))
                return found;
    }
    return nullptr;
}

} // namespace ploverkit::test
