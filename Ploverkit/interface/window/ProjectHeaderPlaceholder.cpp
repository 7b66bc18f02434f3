#include "Ploverkit/interface/window/ProjectHeaderPlaceholder.h"

#include "Ploverkit/interface/output/OutputHeaderIconButton.h"
#include "Ploverkit/interface/style/InterfaceFonts.h"
#include "Ploverkit/interface/style/Palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

namespace ploverkit {

ProjectHeaderPlaceholder::ProjectHeaderPlaceholder(std::function<void()> toggleSidebar,
                                                   std::function<void()> toggleTerminal,
                                                   QWidget* parent)
    : QWidget(parent)
    , title_(new QLabel(this)) {
    setObjectName(QStringLiteral("projectHeader"));
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the row off the hairline painted in the last pixel row.
    row->setContentsMargins(8, 0, 8, 1);
    row->setSpacing(8);
    auto* sidebar =
        new OutputHeaderIconButton(QStringLiteral("sidebar.left"), QStringLiteral("Toggle Sidebar"),
                                   std::move(toggleSidebar), this);
    sidebar->setObjectName(QStringLiteral("toggleSidebarButton"));
    row->addWidget(sidebar);
    title_->setObjectName(QStringLiteral("projectHeaderTitle"));
    // Plain text, so a name with markup characters shows exactly as given.
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(InterfaceFonts::text(13, QFont::DemiBold));
    QPalette palette = title_->palette();
    palette.setColor(QPalette::WindowText, Palette::textPrimary());
    title_->setPalette(palette);
    row->addWidget(title_);
    // The stretch keeps the title next to the sidebar button and sends the terminal button to the
    // right edge.
    row->addStretch(1);
    auto* terminal =
        new OutputHeaderIconButton(QStringLiteral("terminal"), QStringLiteral("Toggle Terminal"),
                                   std::move(toggleTerminal), this);
    terminal->setObjectName(QStringLiteral("toggleTerminalButton"));
    row->addWidget(terminal);
}

void ProjectHeaderPlaceholder::setTitle(const QString& title) {
    title_->setText(title);
}

QString ProjectHeaderPlaceholder::title() const {
    return title_->text();
}

void ProjectHeaderPlaceholder::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    // Unlike ProjectHeader, the highlight at the top is fully opaque.
    gradient.setColorAt(0, Palette::headerHighlight());
    gradient.setColorAt(1, Palette::windowBackground());
    painter.fillRect(rect(), gradient);
    painter.fillRect(QRect(0, height() - 1, width(), 1), Palette::hairline());
}

} // namespace ploverkit
