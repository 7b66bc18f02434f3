/*
 * Turns an update feed's JSON into an UpdateOffer after checking each field, and decides which
 * addresses the updater may fetch. A missing, mistyped or out-of-range field gets the same
 * malformed sentence; only a download that isn't over HTTPS gets its own.
 */
#include "Ploverkit/interface/updater/UpdateFeed.h"

#include "Ploverkit/interface/updater/UpdateVersion.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace ploverkit {

namespace {

Unexpected<QString> malformed() {
    return unexpected(QStringLiteral("The update feed isn’t in the form Ploverkit expects."));
}

} // namespace

bool isSecureUpdateAddress(const QUrl& address) {
    // The scheme must be exactly "https" and the host non-empty, so file addresses and hostless
    // ones fail.
    return address.isValid() && address.scheme() == u"https" && !address.host().isEmpty();
}

Expected<UpdateOffer, QString> parseUpdateFeed(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return malformed();
    const QJsonObject feed = document.object();
    const QJsonValue version = feed.value(u"version");
    const QJsonValue url = feed.value(u"url");
    const QJsonValue size = feed.value(u"size");
    const QJsonValue signature = feed.value(u"signature");
    // JSON numbers are doubles, so size is checked as a double here and as a whole number below.
    if (!version.isString() || !url.isString() || !size.isDouble() || !signature.isString())
        return malformed();

    UpdateOffer offer;
    offer.version = version.toString();
    if (!versionParts(offer.version))
        return malformed();
    // StrictMode makes an address with invalid characters fail isValid instead of being repaired.
    offer.archiveURL = QUrl(url.toString(), QUrl::StrictMode);
    if (!isSecureUpdateAddress(offer.archiveURL))
        return unexpected(QStringLiteral("The update feed offers a download that isn’t over "
                                         "HTTPS."));
    const double bytes = size.toDouble();
    // Rejects zero, sizes above the archive limit, and fractions: 1234567.5 differs from its
    // qint64 cast and fails.
    if (bytes < 1 || bytes > double(kUpdateArchiveSizeLimit) || bytes != double(qint64(bytes)))
        return malformed();
    offer.size = qint64(bytes);
    // Abort mode makes any invalid Base64 character a failure rather than skipping it; an Ed25519
    // signature is 64 bytes.
    const auto decoded = QByteArray::fromBase64Encoding(signature.toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 64)
        return malformed();
    offer.signature = decoded.decoded;
    return offer;
}

} // namespace ploverkit
