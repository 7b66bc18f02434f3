/*
 * Builds the About dialog as a centred column: a 64-pixel icon, the name in bold, the version from
 * productVersion, and the credit links from creditsHtml in the palette's link colour, all at a
 * fixed size. showAboutPanel keeps one panel and raises it on later calls. It builds a new one
 * only after the old one has closed and deleted itself.
 */
#include "Ploverkit/interface/menus/AboutPanel.h"

#include "Ploverkit/agent/wire/ProductInfo.h"
#include "Ploverkit/interface/shared/CloseShortcut.h"
#include "Ploverkit/interface/style/ApplicationIcon.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace ploverkit {

const QString AboutPanel::kProductDomain = QStringLiteral("ploverkit.example.org");
const QString AboutPanel::kMakerDomain = QStringLiteral("example.org");

namespace {

// Names the label, centres it and appends it to the layout, so the order of calls is the
// top-to-bottom order.
QLabel* addCentredLabel(QVBoxLayout& layout, const QString& name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    layout.addWidget(label);
    return label;
}

// Starts from the application font so the family follows it, and sets the size in pixels rather
// than points.
QFont pixelFont(int pixels, bool bold) {
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace

AboutPanel::AboutPanel(QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("aboutPanel"));
    setWindowTitle(QStringLiteral("About Ploverkit"));
    addCloseShortcut(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 24, 40, 24);
    layout->setSpacing(8);

    QLabel* icon = addCentredLabel(*layout, QStringLiteral("aboutIcon"), this);
    icon->setPixmap(applicationIcon().pixmap(64, 64));

    QLabel* name = addCentredLabel(*layout, QStringLiteral("aboutName"), this);
    name->setTextFormat(Qt::PlainText);
    name->setFont(pixelFont(17, true));
    name->setText(QStringLiteral("Ploverkit"));

    QLabel* version = addCentredLabel(*layout, QStringLiteral("aboutVersion"), this);
    version->setTextFormat(Qt::PlainText);
    version->setFont(pixelFont(12, false));
    version->setText(QStringLiteral("Version %1").arg(QString::fromStdString(productVersion())));

    layout->addSpacing(8);
    QLabel* credits = addCentredLabel(*layout, QStringLiteral("aboutCredits"), this);
    credits->setFont(pixelFont(12, false));
    credits->setTextFormat(Qt::RichText);
    credits->setOpenExternalLinks(true);
    credits->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The link colour is read from the palette once, here, so a later palette change leaves the
    // links as they are.
    credits->setText(creditsHtml(palette().color(QPalette::Link)));

    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString AboutPanel::creditsHtml(const QColor& linkColor) {
    // Both lines are our own fixed domains, so they may be markup.
    QString html = QStringLiteral("<div align=\"center\">");
    bool first = true;
    for (const QString& domain : {kProductDomain, kMakerDomain}) {
        if (!first)
            html += QStringLiteral("<br>");
        first = false;
        html += QStringLiteral("<a href=\"https://%1\" style=\"color:%2; text-decoration:none\">"
                               "%1</a>")
                    .arg(domain, linkColor.name());
    }
    return html + QStringLiteral("</div>");
}

void showAboutPanel() {
    static QPointer<AboutPanel> panel;
    if (!panel) {
        panel = new AboutPanel;
        panel->setAttribute(Qt::WA_DeleteOnClose);
    }
    panel->show();
    panel->raise();
    panel->activateWindow();
}

} // namespace ploverkit
