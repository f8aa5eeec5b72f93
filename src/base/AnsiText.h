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
// toWide into a text the caller keeps for reuse, so that a long run of short names allocates
// nothing. ASCII reads the same in every code page the program runs with and is widened byte by
// byte; anything else goes through the code page.
inline void toWide(const QByteArray& text, QString& out) {
    const char* bytes = text.constData();
    const qsizetype count = text.size();
    for (qsizetype i = 0; i < count; ++i) {
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) {
            out = QString::fromLocal8Bit(text);
            return;
        }
    }
    out.resize(count);
    char16_t* wide = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < count; ++i)
        wide[i] = static_cast<unsigned char>(bytes[i]);
}

}  // namespace Ansi
