#include "DErrorHandler.h"

#include <netdb.h>

#include <cstring>

QByteArray DErrorHandler::SystemMessage(int code) {
    QByteArray text;
    if (code < 0) {
        text = gai_strerror(code);
    } else {
        char buffer[256] = {};
        // The GNU strerror_r returns the text, which may or may not live in the buffer.
        text = strerror_r(code, buffer, sizeof buffer);
    }
    if (text.endsWith('\n')) {
        while (!text.isEmpty() && std::strchr(" \t\r\n", text.back()) != nullptr)
            text.chop(1);
    }
    return text;
}

const QByteArray& DErrorHandler::FormatErrorMessage(int code) {
    m_errorText = SystemMessage(code);
    return m_errorText;
}
