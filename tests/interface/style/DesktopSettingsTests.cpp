// The desktop's word that its settings changed, and the animation setting read again on it:
// the platform theme's change reaching the windows, and the desktops' own files written anew.
#include "Ploverkit/interface/style/DesktopChanges.h"
#include "Ploverkit/interface/style/DesktopMotion.h"
#include "model/WorkspaceTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

// Writes `text` to `path` as settings tools save: a new file put in the old one's place.
void saveReplacing(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    const QString next = path + QStringLiteral(".new");
    writeFile(next, text);
    QFile::remove(path);
    ASSERT_TRUE(QFile::rename(next, path));
}

} // namespace

TEST(DesktopChanges, ThemeChangesAndTheDesktopsFilesAreToldOncePerBurst) {
    QTemporaryDir config;
    DesktopChanges changes(config.path());
    int told = 0;
    QObject::connect(&changes, &DesktopChanges::changed, [&] { ++told; });

    // The platform theme's change reaches every window at once.
    QWidget one;
    QWidget other;
    QEvent themeChange(QEvent::ThemeChange);
    QApplication::sendEvent(&one, &themeChange);
    QApplication::sendEvent(&other, &themeChange);
    EXPECT_TRUE(waitUntil([&] { return told == 1; })) << told;

    // Each desktop's file, created, replaced or written in place.
    struct Write {
        const char* file;
        QByteArray text;
        bool replacing;
    };
    const Write writes[] = {
        {"gtk-3.0/settings.ini", "[Settings]\ngtk-enable-animations=false\n", true},
        {"gtk-3.0/settings.ini", "[Settings]\ngtk-enable-animations=true\n", true},
        {"kdeglobals", "[KDE]\nAnimationDurationFactor=0\n", false},
        {"gtk-4.0/settings.ini", "[Settings]\ngtk-theme-name=Adwaita\n", true},
        {"dconf/user", QByteArray("GVariant\0\0\0\0", 12), true},
    };
    int expected = told;
    for (const Write& write : writes) {
        SCOPED_TRACE(write.file);
        const QString path = QDir(config.path()).filePath(QString::fromLatin1(write.file));
        if (write.replacing)
            saveReplacing(path, write.text);
        else
            writeFile(path, write.text);
        ++expected;
        EXPECT_TRUE(waitUntil([&] { return told == expected; })) << told;
    }
}

TEST(DesktopMotion, TheAnimationSettingIsReadAgainWhenTheDesktopsFileChanges) {
    QTemporaryDir config;
    const QString gtk = QDir(config.path()).filePath(QStringLiteral("gtk-3.0/settings.ini"));
    const bool before = QApplication::isEffectEnabled(Qt::UI_General);
    // Qt's generic themes report no effects at all: the desktop's own setting decides.
    QApplication::setEffectEnabled(Qt::UI_General, false);
    {
        DesktopChanges changes(config.path());
        DesktopAnimationSetting setting(changes);
        // Nothing says otherwise.
        EXPECT_FALSE(isReduceMotionOn());
        for (const bool enabled : {false, true, false}) {
            SCOPED_TRACE(enabled);
            saveReplacing(gtk, enabled ? "[Settings]\ngtk-enable-animations=true\n"
                                       : "[Settings]\ngtk-enable-animations=false\n");
            EXPECT_TRUE(waitUntil([&] { return isReduceMotionOn() == !enabled; }));
        }
    }
    QApplication::setEffectEnabled(Qt::UI_General, before);
}
