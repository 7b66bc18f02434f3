/*
 * Builds a fixed placeholder column: a page symbol, the "No Scripts" title and a wrapped line on
 * how to add scripts. Equal stretches above and below hold the column in the vertical middle.
 */
#include "Ploverkit/interface/sidebar/NoScriptsView.h"

#include "Ploverkit/interface/sidebar/SidebarStyle.h"
#include "Ploverkit/interface/style/Symbols.h"

#include <QLabel>
#include <QVBoxLayout>

namespace ploverkit {

using namespace sidebarstyle;

NoScriptsView::NoScriptsView(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("noScriptsView"));
    // An Expanding height lets it take the room the list would have had.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    auto* symbol = new SymbolView(QStringLiteral("text.page"), 34, QSize(40, 40), textTertiary());
    auto* title = new QLabel(QStringLiteral("No Scripts"));
    title->setObjectName(QStringLiteral("noScriptsTitle"));
    title->setFont(textFont(17, QFont::Bold));
    // The colour goes in through a style sheet as #AARRGGBB, so the palette colour's alpha carries
    // over.
    title->setStyleSheet(QStringLiteral("color: %1;").arg(textPrimary().name(QColor::HexArgb)));
    auto* description = new QLabel(QStringLiteral("Add scripts to package.json."));
    description->setObjectName(QStringLiteral("noScriptsDescription"));
    description->setFont(textFont(12));
    description->setStyleSheet(
        QStringLiteral("color: %1;").arg(textSecondary().name(QColor::HexArgb)));
    // On a narrow sidebar the text wraps and stays centred, and the 16-point side margins keep it
    // off the edges.
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(6);
    layout->addStretch(1);
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    layout->addSpacing(4);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(description);
    layout->addStretch(1);
}

} // namespace ploverkit
