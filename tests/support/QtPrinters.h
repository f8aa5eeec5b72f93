#pragma once

#include <QByteArray>
#include <QList>

#include <ostream>

// Readable test failure output for 8-bit texts: escapes shown, not one byte per entry.
inline void PrintTo(const QByteArray& text, std::ostream* os) {
    *os << '"';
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

inline void PrintTo(const QList<QByteArray>& list, std::ostream* os) {
    *os << '{';
    for (const QByteArray& t : list) {
        PrintTo(t, os);
        *os << ", ";
    }
    *os << '}';
}
