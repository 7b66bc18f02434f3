/*
 * Builds a fixed-size dialog from an UpdateOutcome: the plain, wrapped text, then Install and Not
 * Now for an available update, or one OK button otherwise. Every button closes it through the
 * box's accepted or rejected signal, and Install also calls installOffer. showUpdateCheckWindow
 * keeps one window, replacing the last with a new one that deletes itself on close.
 */
#include "Ploverkit/interface/app/UpdateCheckWindow.h"

#include "Ploverkit/interface/app/CloseShortcut.h"
#include "Ploverkit/interface/app/SelfUpdater.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace ploverkit {

UpdateCheckWindow::UpdateCheckWindow(const UpdateOutcome& outcome, SelfUpdater& updater,
                                     QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("updateCheckWindow"));
    setWindowTitle(QStringLiteral("Software Update"));
    addCloseShortcut(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(16);

    auto* text = new QLabel(this);
    text->setObjectName(QStringLiteral("updateOutcomeText"));
    // Versions and error texts come from outside.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setMinimumWidth(320);
    text->setText(outcome.text);
    layout->addWidget(text);

    auto* buttons = new QDialogButtonBox(this);
    if (outcome.kind == UpdateOutcome::Kind::available) {
        QPushButton* install =
            buttons->addButton(QStringLiteral("Install"), QDialogButtonBox::AcceptRole);
        install->setObjectName(QStringLiteral("installButton"));
        install->setDefault(true);
        QPushButton* later =
            buttons->addButton(QStringLiteral("Not Now"), QDialogButtonBox::RejectRole);
        later->setObjectName(QStringLiteral("notNowButton"));
        // A QPointer turns null if the updater is destroyed while the window is open, so a late
        // click installs nothing.
        QPointer<SelfUpdater> target(&updater);
        connect(install, &QPushButton::clicked, this, [this, target] {
            // Under WA_DeleteOnClose, close only schedules deletion, so the lambda still runs to
            // its end.
            close();
            if (target)
                target->installOffer();
        });
    } else {
        QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
        ok->setObjectName(QStringLiteral("okButton"));
        ok->setDefault(true);
    }
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::close);
    layout->addWidget(buttons);
    // SetFixedSize pins the dialog to the layout's size hint, so the wrapped label decides its
    // height.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void showUpdateCheckWindow(const UpdateOutcome& outcome, SelfUpdater& updater) {
    static QPointer<UpdateCheckWindow> window;
    if (window)
        window->deleteLater();
    window = new UpdateCheckWindow(outcome, updater);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace ploverkit
