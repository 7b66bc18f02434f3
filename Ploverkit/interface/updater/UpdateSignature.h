#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace ploverkit {

// The 32-byte Ed25519 public key in `base64`, or none when it is not one.
std::optional<QByteArray> decodeUpdatePublicKey(const QString& base64);

// Whether `signature` is `publicKey`'s Ed25519 signature of `message`.
bool isValidUpdateSignature(const QByteArray& publicKey, const QByteArray& message,
                            const QByteArray& signature);

} // namespace ploverkit
