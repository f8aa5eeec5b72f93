/*
 * Checks ToStoredName, which turns a typed host name into the ASCII text that is stored and looked
 * up. An accepted name comes back with ok set, fault None and its lowercased text, with non-ASCII
 * labels in their xn-- form. A refused name comes back with ok false and a NameFault giving the
 * reason. Both tests are tables, so a new rule is covered by adding a row.
 */
#include "generation/StoredName.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Distinct ideographs, so that their A-label grows with their number.
QString manyHan(int count) {
    // Each character steps 37 code points on from U+4E00, so 40 characters run from U+4E00 to
    // U+55A3 and none repeats.
    QString text;
    for (int i = 0; i < count; ++i)
        text += QChar(char16_t(0x4e00 + 37 * i));
    return text;
}

TEST(StoredName, Converts) {
    struct Case {
        QString name;
        QByteArray stored;
    };
    // A trailing dot is dropped ("x." gives "x"), and a label already in xn-- form passes
    // unchanged. A name of nine labels keeps only its first eight, so "a.b.c.d.e.f.g.h.i" is
    // stored as "a.b.c.d.e.f.g.h".
    const Case cases[] = {
        {u"Example.COM"_s, "example.com"},
        {u"münchen.de"_s, "xn--mnchen-3ya.de"},
        {u"Bücher.ñandú.com"_s, "xn--bcher-kva.xn--and-6ma2c.com"},
        {u"üüü"_s, "xn--tdaaa"},
        // A decomposed letter is stored in its composed form, as registries take it.
        {u"cafe\u0301.com"_s, "xn--caf-dma.com"},
        {u"xn--mnchen-3ya.de"_s, "xn--mnchen-3ya.de"},
        {u"a-b.c0m"_s, "a-b.c0m"},
        {u"x."_s, "x"},
        {u"a.b.c.d.e.f.g.h.i"_s, "a.b.c.d.e.f.g.h"},
    };
    for (const Case& c : cases) {
        const StoredName result = ToStoredName(c.name);
        // Every check streams the input, so a failing row names itself in the output.
        EXPECT_TRUE(result.ok) << c.name.toStdString();
        EXPECT_EQ(result.fault, NameFault::None) << c.name.toStdString();
        EXPECT_EQ(result.text, c.stored) << c.name.toStdString();
    }
}

// Names no registry takes: each is refused with its reason instead of being looked up, where a
// "no match" answer would read as free.
TEST(StoredName, RefusesWhatIsNoHostName) {
    struct Case {
        const char* what;
        QString name;
        NameFault fault;
    };
    // An xn-- label is decoded and judged by what it decodes to: one that does not decode, or that
    // decodes to a refused character, gets ALabel. Its bad ASCII or a trailing hyphen is still
    // reported as Characters or Hyphen. Hyphens in the third and fourth places are refused outside
    // xn--. Length counts the stored form, so 40 ideographs fail once encoded.
    const Case cases[] = {
        {"ampersand", u"rock&roll.com"_s, NameFault::Characters},
        {"underscore", u"hello_world.com"_s, NameFault::Characters},
        {"apostrophe", u"it's.com"_s, NameFault::Characters},
        {"binary punctuation", u"!.com"_s, NameFault::Characters},
        {"empty label", u"a..com"_s, NameFault::Characters},
        {"leading dot", u".abc"_s, NameFault::Characters},
        {"empty name", u""_s, NameFault::Characters},
        {"control character", u"ab\u001bcd.com"_s, NameFault::Characters},
        {"leading hyphen", u"-lead.com"_s, NameFault::Hyphen},
        {"trailing hyphen", u"trail-.com"_s, NameFault::Hyphen},
        {"reserved third and fourth hyphens", u"ab--cd.com"_s, NameFault::Hyphen},
        {"xn-- with a bad character", u"xn--zz!.com"_s, NameFault::Characters},
        {"xn-- that does not decode", u"xn--zz.com"_s, NameFault::ALabel},
        {"xn-- of a replacement character", u"xn--caf-7t7s.com"_s, NameFault::ALabel},
        {"xn-- ending in a hyphen", u"xn--abc-.com"_s, NameFault::Hyphen},
        {"xn-- of a disallowed character", u"xn--a-ecp.ru"_s, NameFault::ALabel},
        {"zero-width space", u"a\u200bb.com"_s, NameFault::International},
        {"soft hyphen", u"a\u00adb.com"_s, NameFault::International},
        {"right-to-left override", u"\u202eab.com"_s, NameFault::International},
        {"emoji", u"\U0001F600.com"_s, NameFault::International},
        {"full-width letters", u"\uff48\uff45\uff4c\uff4c\uff4f.com"_s, NameFault::International},
        {"leading combining mark", u"\u0301ab.com"_s, NameFault::International},
        {"Latin and Hebrew in one label", u"ab\u05d0.com"_s, NameFault::International},
        {"replacement character from bad input", u"caf\ufffd.com"_s, NameFault::International},
        {"C1 control", u"c1\u0085x.com"_s, NameFault::International},
        {"ASCII label over 63", QString(64, u'a') + u".com"_s, NameFault::Length},
        {"A-label over 63", manyHan(40) + u".com"_s, NameFault::Length},
    };
    for (const Case& c : cases) {
        const StoredName result = ToStoredName(c.name);
        EXPECT_FALSE(result.ok) << c.what;
        // The enum is cast to int so that a mismatch prints as two numbers.
        EXPECT_EQ(static_cast<int>(result.fault), static_cast<int>(c.fault)) << c.what;
    }
}

}  // namespace
