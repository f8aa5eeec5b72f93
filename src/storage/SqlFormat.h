#pragma once

#include <QString>

#include <initializer_list>

// Builds SQL text from a printf-like template: "%s" takes a text, "%d" a 32-bit number and
// "%I64d" a 64-bit number, in the order given; "%%" is a percent sign. Texts are written in as
// they are, so callers quote text values first (DDatabase::QuoteText).
namespace Sql {

struct Arg {
    QString text;
    Arg(const QString& value) : text(value) {}
    Arg(const char16_t* value) : text(QString::fromUtf16(value)) {}
    Arg(int value) : text(QString::number(value)) {}
    Arg(unsigned value) : text(QString::number(value)) {}
    Arg(long value) : text(QString::number(value)) {}
    Arg(long long value) : text(QString::number(value)) {}
};

QString formatArgs(const char* templ, std::initializer_list<Arg> args);

template <typename... Args>
QString format(const char* templ, const Args&... args) {
    return formatArgs(templ, {Arg(args)...});
}

}  // namespace Sql
