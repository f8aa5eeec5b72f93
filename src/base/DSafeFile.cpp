/*
 * Opens, writes and commits in turn; the first failure stops the chain.
 */
#include "DSafeFile.h"

#include "DSafeFileWriter.h"

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* reason) {
    DSafeFileWriter writer(path);
    return writer.open(reason) && writer.write(bytes, reason) && writer.commit(reason);
}
