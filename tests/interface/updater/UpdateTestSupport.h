/*
 * Builds signing keys and update archives in memory for updater tests. A fresh Ed25519 key signs
 * messages and gives out its raw public key. makeTarGz turns a list of entries into gzip tar
 * bytes, which a test can sign with that key.
 */
#pragma once

// Signing keys and update archives made by the test, as a release would make them.
#include <QByteArray>
#include <QList>
#include <QString>
#include <archive.h>
#include <archive_entry.h>
#include <memory>
#include <openssl/evp.h>

namespace ploverkit::test {

// An Ed25519 key pair made for one test.
class TestSigningKey {
public:
    TestSigningKey()
        : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}
    ~TestSigningKey() { EVP_PKEY_free(key_); }
    // Copying is deleted because the destructor frees key_, so two copies would free the same key.
    TestSigningKey(const TestSigningKey&) = delete;
    TestSigningKey& operator=(const TestSigningKey&) = delete;

    QByteArray publicKey() const {
        // An Ed25519 public key is 32 raw bytes, so the buffer is sized first and then filled in
        // place.
        QByteArray raw(32, '\0');
        size_t length = 32;
        EVP_PKEY_get_raw_public_key(key_, reinterpret_cast<unsigned char*>(raw.data()), &length);
        return raw;
    }

    QByteArray sign(const QByteArray& message) const {
        // An Ed25519 signature is 64 bytes.
        QByteArray signature(64, '\0');
        size_t length = 64;
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        // The digest argument is null because Ed25519 hashes internally. It signs in one shot with
        // EVP_DigestSign, not with update and final steps.
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_);
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.constData()),
                       size_t(message.size()));
        EVP_MD_CTX_free(context);
        return signature;
    }

private:
    EVP_PKEY* key_;
};

// One entry of a test archive: a file with its contents, a folder, or a link.
struct ArchiveEntry {
    enum class Type { file, folder, symlink, hardlink };
    QString path;
    QByteArray contents; // the link's target for links
    Type type = Type::file;
};

// A gzip-compressed tar archive of `entries`.
inline QByteArray makeTarGz(const QList<ArchiveEntry>& entries) {
    // The whole compressed archive is written into this 4 MiB buffer, and used receives the count
    // of bytes written.
    QByteArray buffer(4 * 1024 * 1024, '\0');
    size_t used = 0;
    archive* writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    archive_write_open_memory(writer, buffer.data(), size_t(buffer.size()), &used);
    for (const ArchiveEntry& item : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.path.toUtf8().constData());
        switch (item.type) {
        case ArchiveEntry::Type::file:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0755);
            // Only regular files get a size and data after their header. Folders and links carry
            // none.
            archive_entry_set_size(entry, item.contents.size());
            break;
        case ArchiveEntry::Type::folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            break;
        case ArchiveEntry::Type::symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink(entry, item.contents.constData());
            break;
        case ArchiveEntry::Type::hardlink:
            archive_entry_set_filetype(entry, AE_IFREG);
            // A hard link names an earlier entry's path, taken from contents.
            archive_entry_set_hardlink(entry, item.contents.constData());
            break;
        }
        archive_write_header(writer, entry);
        if (item.type == ArchiveEntry::Type::file)
            archive_write_data(writer, item.contents.constData(), size_t(item.contents.size()));
        archive_entry_free(entry);
    }
    // Closing flushes the gzip trailer into the buffer, so used is final only after it, and the
    // truncate must come after.
    archive_write_close(writer);
    archive_write_free(writer);
    buffer.truncate(qsizetype(used));
    return buffer;
}

} // namespace ploverkit::test
