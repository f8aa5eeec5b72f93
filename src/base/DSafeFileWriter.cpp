#include "DSafeFileWriter.h"

#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace {

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

DSafeFileWriter::DSafeFileWriter(const QString& path) : m_file(path) {}

DSafeFileWriter::~DSafeFileWriter() {
    if (m_open)
        m_file.cancelWriting();
}

bool DSafeFileWriter::open(QString* reason) {
    // Unbuffered, so that a failing write shows at once and not in a flush whose error the
    // commit would not see.
    m_open = m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (!m_open && reason)
        *reason = m_file.errorString();
    return m_open;
}

bool DSafeFileWriter::write(const char* data, qint64 size, QString* reason) {
    if (!m_open)
        return false;
    qint64 done = 0;
    while (done < size) {
        errno = 0;
        const qint64 n = m_file.write(data + done, size - done);
        if (n <= 0) {
            const int error = errno;
            if (reason)
                *reason = error != 0 ? errnoText(error) : m_file.errorString();
            m_file.cancelWriting();
            m_open = false;
            return false;
        }
        done += n;
    }
    return true;
}

bool DSafeFileWriter::commit(QString* reason) {
    if (!m_open)
        return false;
    m_open = false;
    // Blocks a full disk refuses late (delayed allocation) show here, before the rename.
    if (::fsync(m_file.handle()) != 0 && errno != EINVAL) {
        const int error = errno;
        if (reason)
            *reason = errnoText(error);
        m_file.cancelWriting();
        return false;
    }
    if (!m_file.commit()) {
        if (reason)
            *reason = m_file.errorString();
        return false;
    }
    return true;
}
