/*
 * Expands a printf-like SQL template one character at a time, copying plain characters and putting
 * the next argument's text in at each "%s", "%d" or "%I64d"; the letter after the percent sign is
 * not checked against the argument's type.
 */
#include "SqlFormat.h"

#include <cstring>

namespace Sql {

QString formatArgs(const char* templ, std::initializer_list<Arg> args) {
    QString out;
    out.reserve(static_cast<qsizetype>(std::strlen(templ)) +
                16 * static_cast<qsizetype>(args.size()));
    auto next = args.begin();
    for (const char* c = templ; *c; ++c) {
        if (*c != '%') {
            out += QLatin1Char(*c);
            continue;
        }
        if (c[1] == '%') {
            out += u'%';
            ++c;
            continue;
        }
        int skip = 0;
        if (c[1] == 's' || c[1] == 'd')
            skip = 1;
        else if (std::strncmp(c + 1, "I64d", 4) == 0)
            skip = 4;
        // An unknown specifier or too few arguments trips the assertion in debug builds; otherwise
        // the percent sign is copied as is and the walk goes on.
        Q_ASSERT_X(skip > 0 && next != args.end(), "Sql::format", templ);
        if (skip == 0 || next == args.end()) {
            out += QLatin1Char(*c);
            continue;
        }
        out += next->text;
        ++next;
        c += skip;
    }
    Q_ASSERT_X(next == args.end(), "Sql::format", templ);
    return out;
}

}  // namespace Sql
