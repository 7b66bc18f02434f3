/*
 * Writes key sequences in the platform's native text and appends them to titles in parentheses.
 */
#include "Ploverkit/interface/style/ShortcutText.h"

namespace ploverkit {

QString shortcutText(const QKeySequence& shortcut) {
    return shortcut.toString(QKeySequence::NativeText);
}

QString withShortcut(const QString& title, const QKeySequence& shortcut) {
    // For example, the title "Copy" with Ctrl+C becomes "Copy (Ctrl+C)".
    return title + QStringLiteral(" (") + shortcutText(shortcut) + u')';
}

} // namespace ploverkit
