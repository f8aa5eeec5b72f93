#pragma once

#include <QByteArray>

// Keeps the system's text for the last error code it was asked about. Positive codes are errno
// values; negative codes are name resolver (getaddrinfo) codes.
class DErrorHandler {
public:
    const QByteArray& FormatErrorMessage(int code);
    const QByteArray& ErrorText() const { return m_errorText; }

    static QByteArray SystemMessage(int code);

private:
    QByteArray m_errorText;
};
