/*
 * Tests DLanguageTranslator. parse turns the bytes of a language file, UTF-16 little-endian with
 * or without a byte-order mark, into header names and a map of source texts to translations. load
 * reads such a file from disk. After that, translate maps a source text through the loaded pairs
 * and returns any other text unchanged. The helpers build file bytes by hand, so each case
 * controls every byte.
 */
#include "l10n/DLanguageTranslator.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// Writes each UTF-16 code unit low byte first, after FF FE when bom is set: "a" gives FF FE 61 00.
QByteArray utf16(const QString& text, bool bom = true) {
    QByteArray bytes = bom ? QByteArray("\xFF\xFE", 2) : QByteArray();
    for (QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    // The file closes when QFile leaves scope, so its bytes are on disk before the path is
    // returned.
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

using Pairs = QMap<QString, QString>;

}  // namespace

TEST(DLanguageTranslatorTest, ParsesPairsAsWritten) {
    struct Case {
        const char* name;
        QString text;
        Pairs pairs;
    };
    // Between the two quoted texts there may be blanks, a tab, an equals sign or nothing, and text
    // after the second quote is ignored. An empty source or translation is skipped, and a later
    // duplicate replaces the earlier one. A backslash takes the next character as it is, so \d
    // reads as d. Lines that start with ';', '#' or a blank are skipped. An unclosed quote runs
    // over the newline to the next quote, which loses the following pair. A pair cut off at the
    // end is dropped.
    const Case cases[] = {
        {"pair with blanks, tab or equals between",
         u"\"File\" = \"Datei\"\r\n\"Edit\"\t\"Bearbeiten\"\n\"View\"\"Ansicht\" rest"_s,
         {{u"File"_s, u"Datei"_s}, {u"Edit"_s, u"Bearbeiten"_s}, {u"View"_s, u"Ansicht"_s}}},
        {"empty source or translation adds nothing", u"\"\" = \"x\"\n\"a\" = \"\"\n"_s, {}},
        {"the later pair wins", u"\"a\" = \"1\"\n\"a\" = \"2\"\n"_s, {{u"a"_s, u"2"_s}}},
        {"escaped quote and backslash",
         u"\"say \\\"hi\\\"\" = \"sag \\\"hallo\\\"\"\n\"a\\\\b\" = \"c\\d\"\n"_s,
         {{u"say \"hi\""_s, u"sag \"hallo\""_s}, {u"a\\b"_s, u"cd"_s}}},
        {"tab kept inside a text",
         u"\"Cu&t\tCtrl+X\" = \"&Aus\tCtrl+X\"\n"_s,
         {{u"Cu&t\tCtrl+X"_s, u"&Aus\tCtrl+X"_s}}},
        {"comments and lines with leading blanks are skipped",
         u"; \"a\" = \"b\"\n# \"c\" = \"d\"\n \"e\" = \"f\"\n\n\n\"g\" = \"h\"\n"_s,
         {{u"g"_s, u"h"_s}}},
        {"a missing quote takes the next lines' text",
         u"\"a\" = \"x\n\"b\" = \"y\"\n"_s,
         {{u"a"_s, u"x\n"_s}}},
        {"unbalanced quote at the end", u"\"a\" = \"b\"\n\"c\" = \"d"_s, {{u"a"_s, u"b"_s}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case is parsed with and without the byte-order mark, and both must give the same
        // pairs.
        const LanguageFile withBom = DLanguageTranslator::parse(utf16(c.text));
        EXPECT_EQ(withBom.pairs, c.pairs);
        EXPECT_EQ(DLanguageTranslator::parse(utf16(c.text, false)).pairs, c.pairs);
    }
}

// Header lines start with '$'. Their keys match whatever their case, the '=' is optional, and
// unknown keys are ignored. Passing false as the second argument reads the headers but no pairs.
TEST(DLanguageTranslatorTest, HeaderLinesGiveTheNames) {
    const QString text =
        u"$LangName = \"German\"\n$langname_loc=\"Deutsch\"\n$langid 0x0407\n$other \"x\"\n"
        u"\"a\" = \"b\"\n"_s;
    const LanguageFile full = DLanguageTranslator::parse(utf16(text));
    EXPECT_EQ(full.standardName, u"German"_s);
    EXPECT_EQ(full.localName, u"Deutsch"_s);
    EXPECT_EQ(full.pairs.size(), 1);
    const LanguageFile headers = DLanguageTranslator::parse(utf16(text), false);
    EXPECT_EQ(headers.localName, u"Deutsch"_s);
    EXPECT_TRUE(headers.pairs.isEmpty());
}

TEST(DLanguageTranslatorTest, BadBytesGiveNoPairsAndNoCrash) {
    // A valid pair, then kMaxFileSize bytes of filler, then one more pair. Only the first pair is
    // read, so nothing beyond the cap is parsed.
    QByteArray huge = utf16(u"\"a\" = \"b\"\n"_s);
    huge.append(QByteArray(DLanguageTranslator::kMaxFileSize, 'x'));
    huge.append(utf16(u"\n\"late\" = \"spät\"\n"_s, false));
    const struct {
        const char* name;
        QByteArray bytes;
        Pairs pairs;
    } cases[] = {
        {"UTF-8 is not read as pairs", QByteArray("\"a\" = \"b\"\n"), {}},
        {"odd length", utf16(u"\"a\" = \"b\""_s) + "\x01", {{u"a"_s, u"b"_s}}},
        {"only a BOM", QByteArray("\xFF\xFE", 2), {}},
        {"beyond the size cap", huge, {{u"a"_s, u"b"_s}}},
        {"binary", QByteArray::fromHex("00ff22002200ffff0a00220022"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DLanguageTranslator::parse(c.bytes).pairs, c.pairs);
    }
}

// load replaces the pairs rather than adding to them. After the Spanish file, "Close" from the
// German file no longer translates. Lookup is case-sensitive and runs only from source to
// translation. Two sources may share a translation. Loading an empty path fails and leaves no
// pairs.
TEST(DLanguageTranslatorTest, TranslatesBuiltInTextsWithTheLoadedFileOnly) {
    QTemporaryDir dir;
    const QString german =
        writeFile(dir, u"de.lng"_s,
                  utf16(u"\"File\" = \"Datei\"\n\"Cancel\" = \"Abbrechen\"\n\"Close\" = \"Zu\"\n"
                        u"\"Shut\" = \"Zu\"\n"_s));
    const QString spanish = writeFile(
        dir, u"es.lng"_s, utf16(u"\"File\" = \"Archivo\"\n\"Cancel\" = \"Cancelar\"\n"_s));
    DLanguageTranslator tr;
    EXPECT_EQ(tr.translate(u"File"_s), u"File"_s);
    ASSERT_TRUE(tr.load(german));
    EXPECT_EQ(tr.translate(u"File"_s), u"Datei"_s);
    EXPECT_EQ(tr.translate(u"CANCEL"_s), u"CANCEL"_s);  // case-sensitive
    EXPECT_EQ(tr.translate(u"Close"_s), u"Zu"_s);
    EXPECT_EQ(tr.translate(u"Shut"_s), u"Zu"_s);
    ASSERT_TRUE(tr.load(spanish));
    EXPECT_EQ(tr.translate(u"File"_s), u"Archivo"_s);
    // A text of another language is no built-in text: it is not turned into anything.
    EXPECT_EQ(tr.translate(u"Datei"_s), u"Datei"_s);
    EXPECT_EQ(tr.translate(u"Close"_s), u"Close"_s);
    EXPECT_FALSE(tr.load(QString()));
    EXPECT_EQ(tr.translate(u"File"_s), u"File"_s);
}

// A directory or a missing file fails to load. It also clears what was loaded before, so isLoaded
// is false and texts come back untranslated. fileName still reports the path that was tried.
TEST(DLanguageTranslatorTest, UnreadableFilesLeaveTheBuiltInTexts) {
    QTemporaryDir dir;
    const QString german = writeFile(dir, u"de.lng"_s, utf16(u"\"File\" = \"Datei\"\n"_s));
    for (const QString& path : {dir.path(), dir.filePath(u"missing.lng"_s)}) {
        DLanguageTranslator tr;
        ASSERT_TRUE(tr.load(german));
        EXPECT_FALSE(tr.load(path));
        EXPECT_FALSE(tr.isLoaded());
        EXPECT_EQ(tr.translate(u"File"_s), u"File"_s);
        EXPECT_EQ(tr.fileName(), path);
    }
}
