#include "Ploverkit/interface/ApplicationEntry.h"

#include <QApplication>
#include <QMainWindow>

extern "C" __attribute__((visibility("default"))) int ploverkit_run_application(int argc,
                                                                                  char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ploverkit"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Ploverkit"));
    window.setMinimumSize(620, 420);
    window.resize(780, 520);
    window.show();
    return QApplication::exec();
}
