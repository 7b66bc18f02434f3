/*
 * Checks update signatures with OpenSSL's Ed25519. A configured base64 key is decoded to its raw
 * 32 bytes, and a 64-byte signature over a message is then verified with it.
 */
#include "Ploverkit/interface/updater/UpdateSignature.h"

#include <memory>
#include <openssl/evp.h>

namespace ploverkit {

namespace {

// These deleters let unique_ptr free the OpenSSL key and context on every return path.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct DigestFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

const unsigned char* bytes(const QByteArray& data) {
    return reinterpret_cast<const unsigned char*>(data.constData());
}

} // namespace

std::optional<QByteArray> decodeUpdatePublicKey(const QString& base64) {
    const auto decoded = QByteArray::fromBase64Encoding(base64.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // Surrounding whitespace is trimmed first. A decoding error or any length other than 32 bytes
    // gives none.
    if (!decoded || decoded.decoded.size() != 32)
        return std::nullopt;
    return decoded.decoded;
}

bool isValidUpdateSignature(const QByteArray& publicKey, const QByteArray& message,
                            const QByteArray& signature) {
    // Only an exact 32-byte key and a 64-byte signature reach OpenSSL; any other size is invalid.
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    const std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, bytes(publicKey), std::size_t(publicKey.size())));
    const std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
    if (!key || !context)
        return false;
    // Ed25519 signs the message itself: no separate digest.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only a result of 1 counts. OpenSSL reports a mismatch as 0 and errors as negative values.
    return EVP_DigestVerify(context.get(), bytes(signature), std::size_t(signature.size()),
                            bytes(message), std::size_t(message.size())) == 1;
}

} // namespace ploverkit
