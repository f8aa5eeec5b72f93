#include "generation/StoredName.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(StoredName, Converts) {
    struct Case {
        QString name;
        QByteArray stored;
    };
    const Case cases[] = {
        {u"Example.COM"_s, "example.com"},
        {u"münchen.de"_s, "xn--mnchen-3ya.de"},
        {u"Bücher.ñandú.com"_s, "xn--bcher-kva.xn--and-6ma2c.com"},
        {u"üüü"_s, "xn--tdaaa"},
        // Characters beyond the 16-bit plane are encoded as whole code points.
        {u"😀.com"_s, "xn--e28h.com"},
        {u"a😀b"_s, "xn--ab-no82a"},
        {u".abc"_s, ".abc"},
        {u"a..b"_s, "a..b"},
        {u"x."_s, "x"},
        {u"a.b.c.d.e.f.g.h.i"_s, "a.b.c.d.e.f.g.h"},
        {u""_s, ""},
        {u"it's_1"_s, "it's_1"},
    };
    for (const Case& c : cases) {
        const StoredName result = ToStoredName(c.name);
        EXPECT_TRUE(result.ok) << c.name.toStdString();
        EXPECT_EQ(result.text, c.stored) << c.name.toStdString();
    }
}

TEST(StoredName, FailsOnUnencodableLabel) {
    struct Case {
        QString name;
        QByteArray partial;
    };
    const Case cases[] = {
        // A control character copied into a Punycode label is not printable.
        {u"ok.ü\tx.com"_s, "ok."},
        // The encoded label would be longer than 511 characters.
        {u"a."_s + QString(600, QChar(0x4e00)), "a."},
    };
    for (const Case& c : cases) {
        const StoredName result = ToStoredName(c.name);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.text, c.partial);
    }
}

}  // namespace
