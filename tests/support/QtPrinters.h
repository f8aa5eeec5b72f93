/*
 * Overloads GoogleTest's PrintTo hook so that failing assertions on Qt byte arrays, strings and
 * lists print as quoted text.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <ostream>

// Readable failure messages for Qt texts in GoogleTest: escapes shown, not one byte per entry.
inline void PrintTo(const QByteArray& text, std::ostream* os) {
    *os << '"';
    // Only CR, LF and NUL are escaped. Quotes, backslashes and other bytes go out unchanged, so
    // a\r\n prints as "a\r\n".
    for (char c : text) {
        switch (c) {
            case '\r':
                *os << "\\r";
                break;
            case '\n':
                *os << "\\n";
                break;
            case '\0':
                *os << "\\0";
                break;
            default:
                *os << c;
        }
    }
    *os << '"';
}

// Goes through UTF-8 so the same escapes apply.
inline void PrintTo(const QString& text, std::ostream* os) {
    PrintTo(text.toUtf8(), os);
}

// One string per line, with no escaping.
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '{';
    for (const QString& s : list)
        *os << "\n  \"" << s.toStdString() << '"';
    *os << "\n}";
}

inline void PrintTo(const QList<QByteArray>& list, std::ostream* os) {
    *os << '{';
    for (const QByteArray& t : list) {
        PrintTo(t, os);
        *os << ", ";
    }
    *os << '}';
}
