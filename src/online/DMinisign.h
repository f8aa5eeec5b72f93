#pragma once

#include <QByteArray>
#include <QString>

// Checks a file against a minisign signature (Ed25519, as the minisign tool writes it) with a
// public key in minisign's base64 form (the second line of a .pub file). Both the pre-hashed
// ("ED", BLAKE2b-512 of the file) and the legacy ("Ed", the file itself) signatures are read; the
// trusted comment is checked by the global signature as well.
class DMinisign {
public:
    // The key the program's packages are signed with.
    static QByteArray builtInPublicKey();

    // True only when the signature file is well formed, names the key's id and both signatures
    // hold. The file is read piece by piece (pre-hashed form) or whole up to maxLegacyBytes.
    static bool verifyFile(const QString& path, const QByteArray& signatureFile,
                           const QByteArray& publicKey, QString* trustedComment = nullptr);
};
