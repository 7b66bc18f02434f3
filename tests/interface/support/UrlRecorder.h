#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

namespace ploverkit::test {

// Stands in for the desktop while it lives: every file URL the application asks the
// desktop to open is recorded instead.
class UrlRecorder final : public QObject {
    Q_OBJECT

public:
    UrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "record"); }
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    QList<QUrl> urls;

public Q_SLOTS:
    void record(const QUrl& url) { urls << url; }
};

} // namespace ploverkit::test
