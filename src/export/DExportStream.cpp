#include "DExportStream.h"

#include "base/DSafeFileWriter.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace {

// Rows are gathered into writes of about this size.
constexpr qsizetype kChunk = 256 * 1024;

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

DExportStream::DExportStream(DExportWriter::Format format, quint32 columnMask)
    : m_format(format), m_columnMask(columnMask) {}

DExportStream::~DExportStream() = default;

bool DExportStream::open(const QString& path, QString* error, const QStringList& refused) {
    const QFileInfo info(path);
    const int fd = DExportWriter::descriptorOf(path);
    if (DExportWriter::isRefused(path, refused, &m_error)) {
        // The program's own files are never written over.
    } else if (fd >= 0) {
        // An open descriptor is written as it is: replacing the file it leads to would undo a
        // redirection such as ">> log.txt".
        m_inPlace = std::make_unique<QFile>();
        if (!m_inPlace->open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                             QFileDevice::DontCloseHandle)) {
            m_error = m_inPlace->errorString();
            m_inPlace.reset();
        }
    } else if (info.isDir()) {
        m_error = errnoText(EISDIR);
    } else if (info.exists() && !info.isFile()) {
        // A device or a pipe cannot be replaced.
        m_inPlace = std::make_unique<QFile>(path);
        errno = 0;
        if (!m_inPlace->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            m_error = errno != 0 ? errnoText(errno) : m_inPlace->errorString();
            m_inPlace.reset();
        }
    } else {
        m_safe = std::make_unique<DSafeFileWriter>(path);
        if (!m_safe->open(&m_error))
            m_safe.reset();
    }
    m_failed = !m_safe && !m_inPlace;
    if (!m_failed) {
        m_buffer = DExportWriter::header(m_format, m_columnMask);
        m_buffer.reserve(kChunk + 4096);
    }
    if (m_failed && error)
        *error = m_error;
    return !m_failed;
}

bool DExportStream::write(const TaskItem& item) {
    if (m_failed)
        return false;
    DExportWriter::appendRow(m_format, m_buffer, item, m_columnMask);
    return m_buffer.size() < kChunk || flush();
}

bool DExportStream::flush() {
    if (m_failed)
        return false;
    if (m_safe) {
        m_failed = !m_safe->write(m_buffer, &m_error);
    } else if (m_inPlace) {
        errno = 0;
        if (m_inPlace->write(m_buffer) != m_buffer.size()) {
            m_error = errno != 0 ? errnoText(errno) : m_inPlace->errorString();
            m_failed = true;
        }
    } else {
        m_failed = true;
    }
    // Emptied, not freed: the next chunk is written into the same memory.
    m_buffer.resize(0);
    return !m_failed;
}

bool DExportStream::finish(QString* error) {
    if (!m_failed) {
        m_buffer += DExportWriter::footer(m_format);
        if (flush() && m_safe)
            m_failed = !m_safe->commit(&m_error);
    }
    m_safe.reset();
    m_inPlace.reset();
    if (m_failed && error)
        *error = m_error;
    return !m_failed;
}
