#pragma once

#include <QByteArray>
#include <QString>

// The one place where 8-bit text (network replies, most task item fields) and wide text
// (user interface, SQL, gui names) are converted into each other. The 8-bit side uses the
// locale's code page, which is UTF-8 on the systems we run on.
namespace Ansi {

inline QString toWide(const QByteArray& text) {
    return QString::fromLocal8Bit(text);
}
inline QString toWide(const char* text) {
    return QString::fromLocal8Bit(text);
}
inline QByteArray fromWide(const QString& text) {
    return text.toLocal8Bit();
}

}  // namespace Ansi
