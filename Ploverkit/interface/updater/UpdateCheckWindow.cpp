/*
 * Builds the update window, which shows one check outcome and, for an available version, turns
 * into a download progress view after "Install". The constructor lays out the icon, the plain text
 * and the buttons. The Install handler calls showDownload and then SelfUpdater::installOffer, and
 * from then on the window follows the updater's downloadProgressed and downloadEnded signals until
 * it closes. showUpdateCheckWindow keeps at most one such window alive through a static guarded
 * pointer.
 */
#include "Ploverkit/interface/updater/UpdateCheckWindow.h"

#include "Ploverkit/interface/shared/CloseShortcut.h"
#include "Ploverkit/interface/style/ApplicationIcon.h"
#include "Ploverkit/interface/updater/SelfUpdater.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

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
    // A minimum width keeps wrapped text from squeezing the window into a narrow column.
    text->setMinimumWidth(320);
    text->setText(outcome.text);
    // The application's own symbol beside the text, as its alerts show it.
    auto* message = new QHBoxLayout();
    message->setSpacing(14);
    auto* symbol = new QLabel(this);
    symbol->setObjectName(QStringLiteral("updateSymbol"));
    symbol->setPixmap(applicationIcon().pixmap(48, 48));
    symbol->setAlignment(Qt::AlignTop);
    message->addWidget(symbol);
    // Stretch 1 gives the text all the spare width, so the symbol stays at its pixmap size.
    message->addWidget(text, 1);
    layout->addLayout(message);

    auto* buttons = new QDialogButtonBox(this);
    if (outcome.kind == UpdateOutcome::Kind::available) {
        QPushButton* install =
            buttons->addButton(QStringLiteral("Install"), QDialogButtonBox::AcceptRole);
        install->setObjectName(QStringLiteral("installButton"));
        install->setDefault(true);
        QPushButton* later =
            buttons->addButton(QStringLiteral("Not Now"), QDialogButtonBox::RejectRole);
        later->setObjectName(QStringLiteral("notNowButton"));
        // The pointer turns null if the updater is destroyed before the click; the handler then
        // just closes the window.
        QPointer<SelfUpdater> target(&updater);
        // The outcome is captured by value, so its version is still there when the click comes
        // after the constructor returned.
        connect(install, &QPushButton::clicked, this, [this, target, text, buttons, outcome] {
            if (!target) {
                close();
                return;
            }
            // The progress view is connected before installOffer runs, so signals emitted during
            // the install already reach the bar and the close.
            showDownload(*target, *text, *buttons, outcome.version);
            target->installOffer();
        });
    } else {
        QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
        ok->setObjectName(QStringLiteral("okButton"));
        ok->setDefault(true);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::close);
    }
    // "Install" accepts too, but the window stays: it shows the download until it ends.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
    // A fixed-size constraint resizes the window to its contents, for example when the buttons
    // hide and the bar appears.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void UpdateCheckWindow::showDownload(SelfUpdater& updater, QLabel& text, QWidget& buttons,
                                     const QString& version) {
    // Hiding the buttons stops a second Install or a Not Now while the download runs.
    buttons.hide();
    text.setText(QStringLiteral("Downloading Ploverkit ") + version + QStringLiteral("…"));
    // The window owns the bar and deletes it with itself, which also drops the bar's connection.
    auto* progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("updateProgress"));
    progress->setTextVisible(false);
    progress->setFixedHeight(6);
    // Busy until the size is known.
    progress->setRange(0, 0);
    layout()->addWidget(progress);
    // Bytes can exceed an int's range: the bar counts in thousandths of the whole.
    connect(&updater, &SelfUpdater::downloadProgressed, progress,
            [progress](qint64 received, qint64 total) {
                // An unknown total leaves the bar busy and avoids a division by zero.
                if (total <= 0)
                    return;
                progress->setRange(0, 1000);
                // For example, 750 MB of 3000 MB gives 250; the clamp holds a count beyond the
                // total at 1000.
                progress->setValue(int(std::clamp<qint64>(received * 1000 / total, 0, 1000)));
            });
    // What follows (the question while scripts run, the relaunch, or what went wrong) is
    // told elsewhere.
    connect(&updater, &SelfUpdater::downloadEnded, this, &QWidget::close);
}

void showUpdateCheckWindow(const UpdateOutcome& outcome, SelfUpdater& updater) {
    // Kept across calls; QPointer becomes null once the window deletes itself on close.
    static QPointer<UpdateCheckWindow> window;
    // deleteLater defers the old window's deletion to the event loop, so a call made while that
    // window is still handling an event doesn't delete it mid-call.
    if (window)
        window->deleteLater();
    window = new UpdateCheckWindow(outcome, updater);
    // Closing deletes the window, which also clears the static pointer.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    // Raising and activating bring a window that opened behind others to the front.
    window->raise();
    window->activateWindow();
}

} // namespace ploverkit
