#include "Ploverkit/interface/shared/MenuTitles.h"

namespace ploverkit {

// Doubles each & so the menu shows it literally: "A&B" becomes "A&&B".
QString literalMenuTitle(const QString& text) {
    QString escaped = text;
    escaped.replace(u'&', QStringLiteral("&&"));
    return escaped;
}

} // namespace ploverkit
