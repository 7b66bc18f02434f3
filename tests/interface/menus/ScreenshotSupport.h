#pragma once

#include <QDir>
#include <QFileInfo>
#include <QWidget>

namespace ploverkit::test {

// Saves what `widget` shows as build/screenshots/<name>.png, for a person to look at.
inline void saveScreenshot(QWidget& widget, const QString& name) {
    // The executable is built into <build>/bin.
    const QString folder = QFileInfo(QStringLiteral(PLOVERKIT_EXECUTABLE))
                               .dir()
                               .absoluteFilePath(QStringLiteral("../screenshots"));
    QDir().mkpath(folder);
    widget.adjustSize();
    widget.grab().save(folder + u'/' + name + QStringLiteral(".png"));
}

} // namespace ploverkit::test
