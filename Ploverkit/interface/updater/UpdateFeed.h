#pragma once

#include "Ploverkit/base/Expected.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace ploverkit {

// The newest version a feed offers: a JSON object
//   {"version": "1.4.0", "url": "https://…/ploverkit-1.4.0.tar.gz",
//    "size": 1234567, "signature": "<base64 of the Ed25519 signature of the archive>"}
struct UpdateOffer {
    QString version;
    QUrl archiveURL;
    qint64 size = 0;
    QByteArray signature; // 64 bytes
};

// The largest feed and archive the updater accepts.
inline constexpr qint64 kUpdateFeedSizeLimit = 64 * 1024;
inline constexpr qint64 kUpdateArchiveSizeLimit = 256LL * 1024 * 1024;

// The offer in `json`, or one sentence saying what is wrong with it.
Expected<UpdateOffer, QString> parseUpdateFeed(const QByteArray& json);

// Whether `address` is an https address with a host: the only kind the updater fetches.
bool isSecureUpdateAddress(const QUrl& address);

} // namespace ploverkit
