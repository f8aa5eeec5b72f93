/*
 * Verifies a file against a minisign signature with libsodium. The public key and the signature
 * lines are base64-decoded and checked for size and key id. The file's signature is then checked,
 * either over a BLAKE2b-512 hash of the file streamed in 64 KiB pieces or over the whole file.
 * Finally, the global signature must cover the file signature plus the trusted comment.
 * sodium_init must succeed before any check runs.
 */
#include "DMinisign.h"

#include <QFile>
#include <QList>

#include <sodium.h>

#ifndef ORVANDEL_UPDATE_PUBLIC_KEY
#error "ORVANDEL_UPDATE_PUBLIC_KEY must name the package signing key"
#endif

namespace {

// Size of the key id that follows the two algorithm bytes, in both the key and the signature.
constexpr qsizetype kKeyIdBytes = 8;
// Files signed in the legacy form are read whole into memory, so larger ones are refused.
constexpr qint64 kMaxLegacyBytes = 64 * 1024 * 1024;

struct PublicKey {
    QByteArray id;
    QByteArray key;  // crypto_sign_PUBLICKEYBYTES
};

bool parseKey(const QByteArray& base64, PublicKey& out) {
    const QByteArray raw =
        QByteArray::fromBase64(base64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    // A decoded key is the two bytes Ed, the eight-byte id and the 32-byte Ed25519 key, 42 bytes
    // in all; any other length or prefix fails.
    if (raw.size() != 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES || !raw.startsWith("Ed"))
        return false;
    out.id = raw.mid(2, kKeyIdBytes);
    out.key = raw.mid(2 + kKeyIdBytes);
    return true;
}

bool blake2bOfFile(const QString& path, unsigned char (&digest)[crypto_generichash_BYTES_MAX]) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    crypto_generichash_state state;
    // The digest length passed in selects the 64-byte BLAKE2b output that the pre-hashed form
    // signs.
    crypto_generichash_init(&state, nullptr, 0, sizeof digest);
    while (!file.atEnd()) {
        const QByteArray piece = file.read(64 * 1024);
        // An empty read before the end means a read error, so no hash is produced from only part
        // of the file.
        if (piece.isEmpty())
            return false;
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(piece.constData()),
                                  static_cast<unsigned long long>(piece.size()));
    }
    crypto_generichash_final(&state, digest, sizeof digest);
    return true;
}

bool verify(const QByteArray& signature, const unsigned char* message, qsizetype size,
            const QByteArray& key) {
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char*>(signature.constData()), message,
               static_cast<unsigned long long>(size),
               reinterpret_cast<const unsigned char*>(key.constData())) == 0;
}

}  // namespace

QByteArray DMinisign::builtInPublicKey() {
    return QByteArray(ORVANDEL_UPDATE_PUBLIC_KEY);
}

bool DMinisign::verifyFile(const QString& path, const QByteArray& signatureFile,
                           const QByteArray& publicKey, QString* trustedComment) {
    if (sodium_init() < 0)
        return false;
    PublicKey key;
    if (!parseKey(publicKey, key))
        return false;
    QList<QByteArray> lines = signatureFile.split('\n');
    // Trailing carriage returns are dropped, so a signature file with CRLF line ends parses the
    // same.
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    if (lines.size() < 4 || !lines[0].startsWith("untrusted comment: ") ||
        !lines[2].startsWith("trusted comment: "))
        return false;
    const QByteArray sig =
        QByteArray::fromBase64(lines[1].trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray global =
        QByteArray::fromBase64(lines[3].trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    // The signature line must decode to 74 bytes (algorithm, id and a 64-byte signature), and the
    // global signature to 64 bytes.
    if (sig.size() != 2 + kKeyIdBytes + crypto_sign_BYTES || global.size() != crypto_sign_BYTES)
        return false;
    const QByteArray algorithm = sig.left(2);
    // A signature made with another key id is refused before any cryptographic check.
    if (sig.mid(2, kKeyIdBytes) != key.id)
        return false;
    const QByteArray signature = sig.mid(2 + kKeyIdBytes);

    bool fileOk = false;
    if (algorithm == "ED") {
        unsigned char digest[crypto_generichash_BYTES_MAX];
        fileOk = blake2bOfFile(path, digest) && verify(signature, digest, sizeof digest, key.key);
    } else if (algorithm == "Ed") {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxLegacyBytes) {
            const QByteArray content = file.readAll();
            fileOk = verify(signature, reinterpret_cast<const unsigned char*>(content.constData()),
                            content.size(), key.key);
        }
    }
    if (!fileOk)
        return false;
    // The comment is the line after its 17-character prefix; the global signature is checked over
    // the raw 64 signature bytes followed by that comment.
    const QByteArray comment = lines[2].mid(static_cast<qsizetype>(sizeof "trusted comment: ") - 1);
    const QByteArray signedPart = signature + comment;
    if (!verify(global, reinterpret_cast<const unsigned char*>(signedPart.constData()),
                signedPart.size(), key.key))
        return false;
    // The comment is reported only after both signatures have held.
    if (trustedComment)
        *trustedComment = QString::fromUtf8(comment);
    return true;
}
