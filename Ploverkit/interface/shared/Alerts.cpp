#include "Ploverkit/interface/shared/Alerts.h"

#include "Ploverkit/interface/shared/WindowFront.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <memory>

namespace ploverkit {

namespace {

// Every text may come from outside (an agent's name, a folder, a script's command), so
// nothing is ever interpreted as markup.
std::unique_ptr<QMessageBox> makeAlert(const AlertQuestion& question, QPushButton*& confirm) {
    auto box = std::make_unique<QMessageBox>();
    box->setWindowTitle(QStringLiteral("Ploverkit"));
    box->setWindowModality(Qt::ApplicationModal);
    box->setTextFormat(Qt::PlainText);
    box->setText(question.message);
    box->setInformativeText(question.informativeText);
    box->setIcon(QMessageBox::Warning);
    confirm = box->addButton(question.confirmTitle, QMessageBox::AcceptRole);
    QPushButton* decline = box->addButton(question.declineTitle, QMessageBox::RejectRole);
    box->setDefaultButton(confirm);
    box->setEscapeButton(decline);
    // The informative text is a label of its own; keep it plain too.
    for (auto* label : box->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    return box;
}

// Out of sight (minimized, or behind other windows) it comes back in front, and the
// desktop is asked to draw the person's attention to it where it keeps the focus elsewhere.
void bringIntoSight(QMessageBox* box) {
    bringToFront(*box);
    QApplication::alert(box);
}

} // namespace

bool askModally(const AlertQuestion& question) {
    QPushButton* confirm = nullptr;
    auto box = makeAlert(question, confirm);
    QApplication::alert(box.get());
    box->exec();
    return box->clickedButton() == confirm;
}

ShownQuestion askWithoutBlocking(const AlertQuestion& question, std::function<void(bool)> answer) {
    QPushButton* confirm = nullptr;
    // Owned by Qt once shown: deleted when it closes.
    QMessageBox* box = makeAlert(question, confirm).release();
    box->setAttribute(Qt::WA_DeleteOnClose);
    auto answered = std::make_shared<bool>(false);
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, confirm, answered, answer = std::move(answer)](int) {
                         if (*answered)
                             return;
                         *answered = true;
                         answer(box->clickedButton() == confirm);
                     });
    box->open();
    bringIntoSight(box);
    const QPointer<QMessageBox> asked(box);
    return ShownQuestion{[asked] {
                             if (QMessageBox* shown = asked.data())
                                 shown->reject();
                         },
                         [asked] {
                             if (QMessageBox* shown = asked.data())
                                 bringIntoSight(shown);
                         }};
}

} // namespace ploverkit
