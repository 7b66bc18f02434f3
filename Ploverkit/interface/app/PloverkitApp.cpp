#include "Ploverkit/interface/app/PloverkitApp.h"

#include "Ploverkit/agent/server/AgentController.h"
#include "Ploverkit/agent/server/AgentServerStartup.h"
#include "Ploverkit/agent/server/AgentSocketFolder.h"
#include "Ploverkit/agent/server/OpenConfirmation.h"
#include "Ploverkit/agent/transport/AgentSocketTransport.h"
#include "Ploverkit/agent/transport/RunningCopyWindow.h"
#include "Ploverkit/agent/transport/StartPipe.h"
#include "Ploverkit/interface/app/KeyWindowTracker.h"
#include "Ploverkit/interface/app/KeyboardHandling.h"
#include "Ploverkit/interface/app/QuitSignalNotifier.h"
#include "Ploverkit/interface/app/WindowRequestListener.h"
#include "Ploverkit/interface/shared/Alerts.h"
#include "Ploverkit/interface/shared/PloverkitAppDelegate.h"
#include "Ploverkit/interface/style/ApplicationIcon.h"
#include "Ploverkit/interface/style/DarkScheme.h"
#include "Ploverkit/interface/style/DesktopChanges.h"
#include "Ploverkit/interface/style/DesktopMotion.h"
#include "Ploverkit/interface/tray/MainWindowOpener.h"
#include "Ploverkit/interface/tray/MenuBarExtra.h"
#include "Ploverkit/interface/updater/SelfUpdater.h"
#include "Ploverkit/interface/window/MainWindow.h"
#include "Ploverkit/model/AppModel.h"
#include "Ploverkit/model/FilePreferencesStore.h"
#include "Ploverkit/model/QtFolderPaths.h"
#include "Ploverkit/model/TestHost.h"
#include "Ploverkit/projects/ToolResolver.h"
#include "Ploverkit/runs/terminal/TerminalScreen.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QSessionManager>
#include <QWindow>

namespace ploverkit {

namespace {

// The open panel: folders only, several at once.
QStringList chooseFolders(QWidget* parent) {
    QFileDialog dialog(parent, QStringLiteral("Open a project"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // The platform's own folder chooser takes one folder; Qt's lets the user pick several.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Open"));
    for (auto* view : dialog.findChildren<QAbstractItemView*>())
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QMap<QString, QString> processEnvironment() {
    QMap<QString, QString> environment;
    const auto system = QProcessEnvironment::systemEnvironment();
    for (const QString& key : system.keys())
        environment.insert(key, system.value(key));
    return environment;
}

} // namespace

PloverkitApp::PloverkitApp(UniqueFd startPipe)
    : startPipe_(std::move(startPipe)) {
    // 1. The delegate.
    appDelegate_ = std::make_unique<PloverkitAppDelegate>();
    // 2. The preferences.
    preferences_ = std::make_unique<FilePreferencesStore>();
    // 3, 4. The environment and the home folder.
    const QMap<QString, QString> environment = processEnvironment();
    const QString home = homeFolderPath();
    // 5. The resolver, with the login shell's PATH learnt now, before any window exists.
    ToolResolver resolver(environment, home, ToolResolver::probeLoginShellPath(environment));
    // 6. The model.
    model_ = std::make_unique<AppModel>(*preferences_, std::move(resolver));
    // 7. The delegate's non-owning reference.
    appDelegate_->setModel(model_.get());
    // 8. The agent server.
    startAgentServer();
    if (isDuplicate_ || leavesForTheCommandLine_)
        return;
    // Another copy sharing the preferences file may change a setting meanwhile.
    preferences_->watchForChangesElsewhere();

    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(applicationIcon());
    applyDarkScheme();
    // One watch on the desktop's settings for all that follow them.
    desktopChanges_ = std::make_unique<DesktopChanges>(DesktopChanges::settingsFolder());
    desktopAnimations_ = std::make_unique<DesktopAnimationSetting>(*desktopChanges_);
    appDelegate_->setPreferences(preferences_.get());
    appDelegate_->makeUpdater = [this](PloverkitAppDelegate& delegate) {
        return std::unique_ptr<UpdaterController>(
            makeSelfUpdater(delegate, *preferences_, !isTestHost()));
    };
    wireAlerts();
    // Keys for a focused terminal go to its program, not to the menus' shortcuts; Return
    // and Shift+F10 work the focused control; the keys show the focus rings; hover follows
    // the pointer once a menu closes.
    installKeyboardHandling(*qApp);
    mainWindow_ = std::make_unique<MainWindow>(*model_, *appDelegate_);
    menuBarExtra_ = std::make_unique<MenuBarExtra>(
        *model_, [this] { showMainWindow(); }, desktopChanges_.get());
    listenForWindowRequests();
    keyWindowTracker_ = std::make_unique<KeyWindowTracker>(*model_, mainWindow_.get());
    TerminalScreen::setBellHandler([] { QApplication::beep(); });

    quitSignals_ = std::make_unique<QuitSignalNotifier>();
    QObject::connect(quitSignals_.get(), &QuitSignalNotifier::quitRequested, appDelegate_.get(),
                     [this] { appDelegate_->requestQuit(false); });
    // The desktop session is ending: like a termination signal, no question.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, appDelegate_.get(),
                     [this](QSessionManager&) { appDelegate_->requestQuit(false); });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, appDelegate_.get(), [this] {
        // Before the agent socket's lock goes with its server.
        windowRequests_.reset();
        appDelegate_->applicationWillTerminate();
    });
}

PloverkitApp::~PloverkitApp() {
    windowRequests_.reset();
    // The server's handler refers to the controller, and the controller to the model.
    stopAgentServer();
    keyWindowTracker_.reset();
    menuBarExtra_.reset();
    mainWindow_.reset();
    controller_.reset();
    model_.reset();
}

void PloverkitApp::startAgentServer() {
    controller_ = std::make_unique<AgentController>(*model_);
    controller_->homeFolder = homeFolderPath();
    controller_->confirmOpening = [](const OpenConfirmation& confirmation,
                                     std::function<void(bool)> answer) {
        const OpenPromptTexts texts = openPromptTexts(confirmation);
        return askWithoutBlocking(
            {texts.message, texts.informativeText, texts.openButtonTitle, texts.declineButtonTitle},
            std::move(answer));
    };
    AgentController* controller = controller_.get();
    ploverkit::startAgentServer([controller] { return controller->handler(); });

    // One copy of the application per agent socket: when the server could not start because
    // another copy holds the socket's lock, that copy already serves the user.
    if (!runningAgentServer() && !isTestHost()) {
        const std::string path = agentSocketPath();
        if (auto lock = lockAgentSocketPath(path);
            !lock && lock.error().kind == AgentSocketError::Kind::inUse)
            isDuplicate_ = true;
        else if (const auto failure = agentServerStartFailure(); failure && startPipe_) {
            tellStartPipe(startPipe_.get(), failure->message());
            leavesForTheCommandLine_ = true;
        }
    }
}

void PloverkitApp::listenForWindowRequests() {
    const AgentSocketServer* server = runningAgentServer();
    if (!server)
        return;
    // Without it a second launch says that it could not bring the window back.
    if (auto listener = WindowRequestListener::start(windowRequestSocketPath(server->path()),
                                                     [this] { showMainWindow(); }))
        windowRequests_ = std::move(listener).value();
}

void PloverkitApp::wireAlerts() {
    model_->confirmStopping = [](const WorkspaceList& workspaces) {
        const CloseConfirmationText text = closeConfirmationText(workspaces);
        return askModally(
            {text.message, text.informativeText, kStopAndCloseButtonTitle, kCancelButtonTitle});
    };
    appDelegate_->confirmQuit = [] { return askModally(quitQuestion()); };
    appDelegate_->confirmInstall = [](const AlertQuestion& question) {
        return askModally(question);
    };
    model_->chooseProjectFolders = [this] { return chooseFolders(mainWindow_.get()); };
    model_->currentKeyWindow = [this] {
        QWidget* active = QApplication::activeWindow();
        if (!active)
            return KeyWindow::none;
        if (isPassingWindow(active->windowType()))
            return model_->keyWindow();
        return active == mainWindow_.get() ? KeyWindow::main : KeyWindow::other;
    };
    model_->closeKeyWindow = [] {
        if (QWidget* active = QApplication::activeWindow())
            active->close();
    };
}

void PloverkitApp::showMainWindow() {
    openMainWindow(mainWindow_.get(), [this]() -> QWidget* {
        mainWindow_ = std::make_unique<MainWindow>(*model_, *appDelegate_);
        return mainWindow_.get();
    });
}

} // namespace ploverkit
