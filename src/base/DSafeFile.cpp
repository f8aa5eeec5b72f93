#include "DSafeFile.h"

#include <QSaveFile>

#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace {

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* reason) {
    QSaveFile file(path);
    // Unbuffered, so that a failing write shows at once and not in a flush whose error the
    // commit would not see.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (reason)
            *reason = file.errorString();
        return false;
    }
    qint64 done = 0;
    while (done < bytes.size()) {
        errno = 0;
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            const int error = errno;
            if (reason)
                *reason = error != 0 ? errnoText(error) : file.errorString();
            file.cancelWriting();
            return false;
        }
        done += n;
    }
    // Blocks a full disk refuses late (delayed allocation) show here, before the rename.
    if (::fsync(file.handle()) != 0 && errno != EINVAL) {
        const int error = errno;
        if (reason)
            *reason = errnoText(error);
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (reason)
            *reason = file.errorString();
        return false;
    }
    return true;
}
