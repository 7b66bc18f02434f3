// The question before an agent opens a folder, as the person sees it: outside names shown
// as they are, and the question taken away when nobody waits for its answer.
#include "Ploverkit/agent/server/OpenConfirmation.h"
#include "Ploverkit/interface/shared/Alerts.h"
#include "model/WorkspaceTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <gtest/gtest.h>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

QMessageBox* shownQuestion() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

ShownQuestion ask(const OpenConfirmation& confirmation, std::optional<bool>& answer) {
    const OpenPromptTexts texts = openPromptTexts(confirmation);
    return askWithoutBlocking(
        {texts.message, texts.informativeText, texts.openButtonTitle, texts.declineButtonTitle},
        [&answer](bool agreed) { answer = agreed; });
}

} // namespace

TEST(OpenQuestion, ShowsTheAgentsNameAndPathsAsPlainText) {
    const OpenConfirmation confirmation{
        QStringLiteral("/tmp/<i>web</i>"), QStringLiteral("web"),
        ProjectScript{QStringLiteral("dev"), QStringLiteral("vite <b>--host</b>")},
        QStringLiteral("<b>x</b>")};
    std::optional<bool> answer;
    const auto question = ask(confirmation, answer);
    QPointer<QMessageBox> box = shownQuestion();
    ASSERT_TRUE(box);

    QStringList shownTexts;
    for (const QLabel* label : box->findChildren<QLabel*>()) {
        if (label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        shownTexts.append(label->text());
    }
    EXPECT_TRUE(shownTexts.contains(QStringLiteral("Allow <b>x</b> to open “web”?")))
        << shownTexts.join('|').toStdString();
    const QString details = QStringLiteral("/tmp/<i>web</i>\n\nIt wants to run “dev” (vite "
                                           "<b>--host</b>). Once open, agents can run, stop, and "
                                           "type into scripts in this project.");
    EXPECT_TRUE(shownTexts.contains(details)) << shownTexts.join('|').toStdString();

    // Put out of sight, it comes back when presented again, still unanswered.
    if (QMessageBox* shown = box.data()) {
        shown->showMinimized();
        question.present();
        EXPECT_FALSE(shown->isMinimized());
        EXPECT_TRUE(shown->isVisible());
    }
    EXPECT_FALSE(answer.has_value());

    // Withdrawn: the question closes, declined.
    question.withdraw();
    EXPECT_EQ(answer, false);
    EXPECT_TRUE(waitUntil([&] { return box.isNull(); }, 5000)) << "the question stayed";
    question.withdraw(); // once gone, withdrawing or presenting again does nothing
    question.present();
}
