#pragma once

#include <QDialog>
#include <QString>

class QLabel;

namespace ploverkit {

// The About panel: the application's icon, name and version, and two centred credit lines
// that link to the product's and its maker's web sites.
class AboutPanel final : public QDialog {
    Q_OBJECT

public:
    // The two credit lines, product first; each links to https:// and itself.
    static const QString kProductDomain;
    static const QString kMakerDomain;

    explicit AboutPanel(QWidget* parent = nullptr);

    // The credits as rich text: the two lines, centred, each a link in the link colour.
    static QString creditsHtml(const QColor& linkColor);
};

// Shows the one About panel, bringing it to the front when it is already open.
void showAboutPanel();

} // namespace ploverkit
