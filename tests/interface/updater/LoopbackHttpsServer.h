#pragma once

// An HTTPS server on 127.0.0.1 with a certificate from an authority made for the test, so
// the updater can be tested over real TLS without reaching beyond this machine.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSslCertificate>
#include <QSslServer>
#include <QTemporaryDir>
#include <QUrl>

namespace ploverkit::test {

class LoopbackHttpsServer {
public:
    // Makes the authority and the server's certificate (with the openssl tool), then listens.
    LoopbackHttpsServer();

    bool isListening() const { return server_.isListening(); }
    // The test authority, to trust in the client.
    const QList<QSslCertificate>& authority() const { return authority_; }
    // https://127.0.0.1:<port><path>
    QUrl address(const QString& path) const;

    // Serves `body` at `path`; `declaredLength`, when given, is the Content-Length sent
    // (shorter bodies are cut off, longer ones sent whole).
    void serve(const QString& path, QByteArray body, std::optional<qint64> declaredLength = {});

private:
    void answer(QSslSocket* socket);

    QTemporaryDir folder_;
    QList<QSslCertificate> authority_;
    QSslServer server_;
    struct Resource {
        QByteArray body;
        std::optional<qint64> declaredLength;
    };
    QMap<QString, Resource> resources_;
};

} // namespace ploverkit::test
