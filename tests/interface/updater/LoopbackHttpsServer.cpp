#include "interface/updater/LoopbackHttpsServer.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>

namespace ploverkit::test {

namespace {

// Succeeds only when the tool finishes within 60 seconds, exits normally and returns status 0. If
// the binary cannot be started, the wait fails and the result is false.
bool runOpenssl(const QString& folder, const QStringList& arguments) {
    QProcess openssl;
    openssl.setWorkingDirectory(folder);
    openssl.start(QStringLiteral("openssl"), arguments);
    return openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit &&
           openssl.exitCode() == 0;
}

// An unreadable file yields empty bytes instead of an error.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

LoopbackHttpsServer::LoopbackHttpsServer() {
    const QString dir = folder_.path();
    const QStringList ecKey = {
        QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    QFile extensions(dir + QStringLiteral("/server.ext"));
    if (!extensions.open(QIODevice::WriteOnly))
        return;
    // TLS clients match the URL's IP address against subjectAltName, so the certificate needs this
    // extension, not only the CN.
    extensions.write("subjectAltName=IP:127.0.0.1\n");
    extensions.close();
    // The three commands run in order and stop at the first failure. They make a self-signed CA,
    // then the server's key and signing request, then the server certificate signed by that CA
    // with the IP extension. Both certificates are valid for two days.
    const bool made =
        runOpenssl(dir, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey +
                            QStringList{"-keyout", "ca.key", "-out", "ca.crt", "-days", "2",
                                        "-subj", "/CN=Ploverkit Test Authority", "-addext",
                                        "basicConstraints=critical,CA:TRUE"}) &&
        runOpenssl(dir, QStringList{QStringLiteral("req")} + ecKey +
                            QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj",
                                        "/CN=127.0.0.1"}) &&
        runOpenssl(dir, {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                         "-CAcreateserial", "-out", "server.crt", "-days", "2", "-extfile",
                         "server.ext"});
    if (!made)
        return;
    authority_ = QSslCertificate::fromData(fileBytes(dir + QStringLiteral("/ca.crt")));

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(fileBytes(dir + QStringLiteral("/server.crt"))));
    tls.setPrivateKey(QSslKey(fileBytes(dir + QStringLiteral("/server.key")), QSsl::Ec));
    server_.setSslConfiguration(tls);
    // Drains every pending connection and answers at once, in case the request has already
    // arrived; data that arrives later comes through readyRead.
    QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, &server_, [this] {
        while (auto* socket = static_cast<QSslSocket*>(server_.nextPendingConnection())) {
            QObject::connect(socket, &QSslSocket::readyRead, socket,
                             [this, socket] { answer(socket); });
            // Each socket deletes itself after disconnecting, since nothing else keeps it.
            QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
            answer(socket);
        }
    });
    // Port 0 lets the system choose a free port, which address() reads back.
    server_.listen(QHostAddress::LocalHost, 0);
}

QUrl LoopbackHttpsServer::address(const QString& path) const {
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
}

void LoopbackHttpsServer::serve(const QString& path, QByteArray body,
                                std::optional<qint64> declaredLength) {
    resources_.insert(path, {std::move(body), declaredLength});
}

void LoopbackHttpsServer::answer(QSslSocket* socket) {
    if (!socket->canReadLine())
        return;
    // From "GET /feed.json HTTP/1.1" the second token, /feed.json, is the path. A line with fewer
    // tokens gives an empty path.
    const QList<QByteArray> requestLine = socket->readLine().trimmed().split(' ');
    socket->readAll(); // the headers: nothing in them matters here
    const QString path = requestLine.size() >= 2 ? QString::fromLatin1(requestLine[1]) : QString();
    const auto found = resources_.constFind(path);
    if (found == resources_.constEnd()) {
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    } else {
        // The Content-Length can be set apart from the body, so a response can announce more or
        // fewer bytes than it sends.
        const qint64 length = found->declaredLength.value_or(found->body.size());
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                      "Connection: close\r\nContent-Length: " +
                      QByteArray::number(length) + "\r\n\r\n");
        socket->write(found->body);
    }
    // Closes after the single response, as the Connection: close header announces.
    socket->disconnectFromHost();
}

} // namespace ploverkit::test
