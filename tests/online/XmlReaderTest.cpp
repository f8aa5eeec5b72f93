#include "online/CXMLReader.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A compact picture of a tree: elements as name[attr=value]{children}, texts in quotes.
QString dump(const XmlNode* node) {
    if (!node)
        return u"(null)"_s;
    if (!node->isElement())
        return u'"' + node->text + u'"';
    QString out = node->name;
    for (const auto& [name, value] : node->attributes)
        out += u'[' + name + u'=' + value + u']';
    if (!node->children.empty()) {
        out += u'{';
        for (size_t i = 0; i < node->children.size(); ++i) {
            if (i)
                out += u',';
            out += dump(node->children[i].get());
        }
        out += u'}';
    }
    return out;
}

QString parsed(const QString& text) {
    CXMLReader reader;
    if (!reader.parse(text))
        return u"(fail)"_s;
    return dump(reader.root());
}

}  // namespace

TEST(XmlReader, BuildsTheTreeOfSloppyMarkup) {
    const struct {
        const char16_t* text;
        const char16_t* tree;
    } cases[] = {
        // The declaration is required, whatever follows.
        {u"<a>x</a>", u"(fail)"},
        {u"  <?XML version='1.0'?><a>x</a>", u"a{\"x\"}"},
        {u"<?xml?>", u"(fail)"},
        {u"<?xml?></a>", u"(fail)"},
        // Comments, declarations and instructions before the root are skipped.
        {u"<?xml?><!-- c --><!DOCTYPE a><?pi x?><a/>", u"a"},
        {u"<?xml?><a><b/>t</a>", u"a{b,\"t\"}"},
        // b's end tag is missing: b ends at a's end tag.
        {u"<?xml?><a><b>x</a>", u"a{b{\"x\"}}"},
        // Indentation gives white-space texts.
        {u"<?xml?><a>\n <b>x</b>\n</a>", u"a{\"\n \",b{\"x\"},\"\n\"}"},
        // CDATA: the raw content, then a text starting with ">".
        {u"<?xml?><a><![CDATA[<b>&amp;]]>tail</a>", u"a{\"<b>&amp;\",\">tail\"}"},
        {u"<?xml?><a>&#65;&#x42;</a>", u"a{\"AB\"}"},
        // An end tag naming no open element is ignored; the root's own end tag is not
        // "enclosing" for its descendants.
        {u"<?xml?><a><b>x</c>y</b>z</a>", u"a{b{\"x\",\"y\"},\"z\"}"},
        {u"<?xml?><r><a><b>x</a>y</r>", u"r{a{b{\"x\"}},\"y\"}"},
        {u"<?xml?><r><b>x</r>y", u"r{b{\"x\",\"y\"}}"},
        // An element between root and innermost with the root's name is enclosing.
        {u"<?xml?><a><a><b>x</a>y</a>z", u"a{a{b{\"x\"}},\"y\"}"},
        {u"<?xml?><a><b><b><c>x</b>y</b>z</a>", u"a{b{b{c{\"x\"}},\"y\"},\"z\"}"},
        // End tags are compared with case.
        {u"<?xml?><a>x</A>y</a>", u"a{\"x\",\"y\"}"},
        // Attributes, quoted either way, with references; a value ends at "<" or ">".
        {u"<?xml?><a b=\"1&amp;2\" c='q' d=\"open>t</a>", u"a[b=1&2][c=q][d=open]{\"t\"}"},
        {u"<?xml?><a checked>t</a>", u"a{\"t\"}"},
        // A start tag that the text ends in keeps its attributes.
        {u"<?xml?><a b=\"1\" c='2' d=\"3", u"a[b=1][c=2][d=3]"},
        {u"<?xml?><a b=\"1\" c", u"a[b=1]"},
        // Names start at a letter, ":" or "_".
        {u"<?xml?><a><-9x.y:z-1>t</x.y:z-1></a>", u"a{x.y:z-1{\"t\"}}"},
        {u"<?xml?><a>< >t</a>", u"a{\"t\"}"},
        // The text ends inside the root: elements end there.
        {u"<?xml?><a><b>x", u"a{b{\"x\"}}"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(parsed(text), QString::fromUtf16(c.tree)) << qPrintable(text);
    }
}

TEST(XmlReader, EndsTheTextAtItsFirstNul) {
    const QString text = u"<?xml?><a>x"_s + QChar(0) + u"y</a>"_s;
    EXPECT_EQ(parsed(text), u"a{\"x\"}"_s);
}

TEST(XmlReader, ReplacesCharacterReferences) {
    const struct {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"&amp;&apos;&gt;&lt;&quot;", u"&'><\""},
        {u"&#65;&#x42;&#x4a;", u"ABJ"},
        // Upper-case X is no hexadecimal reference.
        {u"&#X41;", u"&#X41;"},
        // The reference extends to the next semicolon; without one only "&" is consumed.
        {u"&#65 junk; tail", u"A tail"},
        {u"&amp", u"&amp"},
        {u"&#65", u"A#65"},
        // Unknown names and numbers that name no character are kept as written.
        {u"caf&eacute; &nbsp;", u"caf&eacute; &nbsp;"},
        {u"&#0;&#xD800;&#99999999999;&#;", u"&#0;&#xD800;&#99999999999;&#;"},
        {u"&#x1F600;", u"\U0001F600"},
        {u"AT&T", u"AT&T"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CXMLReader::replaceReferences(QString::fromUtf16(c.in)),
                  QString::fromUtf16(c.out))
            << qPrintable(QString::fromUtf16(c.in));
    }
}

TEST(XmlReader, ConvertsUtf8AsItsOwnDecoder) {
    // Byte-order mark skipped; one-, two-, three- and four-byte sequences; input ends at a zero
    // byte.
    EXPECT_EQ(CXMLReader::fromUtf8(QByteArray("\xEF\xBB\xBF"
                                              "A\xC3\xA9\xE2\x82\xAC\0B",
                                              11)),
              u"A\u00E9\u20AC"_s);
    EXPECT_EQ(CXMLReader::fromUtf8("\xC1\x81"), u"A"_s);
    // A stray continuation byte is no character of its own, and a four-byte character does not
    // cut the rest of the document off.
    EXPECT_EQ(CXMLReader::fromUtf8("\x80\xBFz"), u"\uFFFD\uFFFDz"_s);
    EXPECT_EQ(CXMLReader::fromUtf8("<t>\xF0\x9F\x98\x80 ok</t>"), u"<t>\U0001F600 ok</t>"_s);
    EXPECT_EQ(CXMLReader::fromUtf8("ab\xF0\x9F\x98"), u"ab"_s);
    // A sequence cut short by the end or a zero byte ends the text instead of reading on.
    EXPECT_EQ(CXMLReader::fromUtf8("ab\xE2\x82"), u"ab"_s);
    EXPECT_EQ(CXMLReader::fromUtf8(QByteArray("a\xC3\0\xA9z", 5)), u"a"_s);
    // With the mark removed the declaration is found.
    CXMLReader reader;
    EXPECT_TRUE(reader.parse(CXMLReader::fromUtf8("\xEF\xBB\xBF<?xml version=\"1.0\"?><a/>")));
}

TEST(XmlReader, ReadsDeepAndLargeInputWithoutRecursion) {
    QString deep = u"<?xml?>"_s;
    for (int i = 0; i < 200000; ++i)
        deep += u"<a>"_s;
    CXMLReader reader;
    ASSERT_TRUE(reader.parse(deep));
    int depth = 0;
    for (const XmlNode* n = reader.root(); n && !n->children.empty(); n = n->children[0].get())
        ++depth;
    EXPECT_EQ(depth, 199999);
    // A failed parse leaves no tree behind.
    EXPECT_FALSE(reader.parse(u"no markup"_s));
    EXPECT_EQ(reader.root(), nullptr);
}

TEST(XmlReader, FindsChildrenAndTexts) {
    CXMLReader reader;
    ASSERT_TRUE(
        reader.parse(u"<?xml?><Info><x/><Timer> <b/>60</Timer><c u='1' URL='L'>p</c></Info>"_s));
    const XmlNode* root = reader.root();
    ASSERT_TRUE(root->findChild(u"timer"_s));
    EXPECT_EQ(root->findChild(u"TIMER"_s)->firstText(), u" "_s);
    EXPECT_EQ(root->findChild(u"x"_s)->firstText(), QString());
    EXPECT_EQ(root->findChild(u"c"_s)->attribute(u"url"_s), u"L"_s);
    EXPECT_EQ(root->findChild(u"c"_s)->firstChildText(), u"p"_s);
    EXPECT_EQ(root->findChild(u"missing"_s), nullptr);
}
