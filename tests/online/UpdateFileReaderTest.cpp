#include "online/DUpdateFileReader.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// Every data record of the bytes, its fields joined with "|".
QStringList records(const QByteArray& bytes, QStringList* header = nullptr) {
    DUpdateFileReader reader;
    EXPECT_TRUE(reader.openBytes(bytes));
    if (header)
        *header = reader.header();
    QStringList out;
    while (reader.next()) {
        QStringList fields;
        for (int i = 0; i < reader.fieldCount(); ++i)
            fields.append(reader.field(i));
        out.append(fields.join(u'|'));
    }
    return out;
}

}  // namespace

TEST(UpdateFileReader, SplitsRecordsAndFields) {
    const struct {
        QByteArray bytes;
        QStringList expected;
    } cases[] = {
        // Commas and semicolons both work; runs of CR and LF are one record end.
        {"op,word\r\n+,sun\r\n\r\n\n-,moon\n", {u"+|sun"_s, u"-|moon"_s}},
        {"op;word\r+;sun;x\r\n", {u"+|sun|x"_s}},
        // The header's separator is the file's: the other one is an ordinary character.
        {"op;word\n+,a;b,c\n", {u"+,a|b,c"_s}},
        // Blanks and tabs around values are trimmed; quotes protect the separator.
        {"op,word\n  +  ,\t sun \t\n+,\" a, b \" ,c\n", {u"+|sun"_s, u"+|a, b|c"_s}},
        // Comment lines at a record's start; a "#" inside a record is text.
        {"# note\nop,word\n# more\n+,c#\n", {u"+|c#"_s}},
        // An unclosed quote ends at the line end; a trailing separator gives an empty field.
        {"h\n+,\"open\n+,x,\n", {u"+|open"_s, u"+|x|"_s}},
        // Header only, or nothing at all: no records.
        {"op,word\n", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(records(c.bytes), c.expected) << c.bytes.toStdString();
}

TEST(UpdateFileReader, FindsColumnsByHeaderNameAndTracksPosition) {
    DUpdateFileReader reader;
    ASSERT_TRUE(reader.openBytes("IP; Port ;flag\n1.2.3.4;8080;+\n"));
    EXPECT_EQ(reader.position(), 15);
    EXPECT_EQ(reader.size(), 30);
    ASSERT_TRUE(reader.next());
    EXPECT_EQ(reader.field(u"port"_s), u"8080"_s);
    EXPECT_EQ(reader.field(u"FLAG"_s), u"+"_s);
    EXPECT_EQ(reader.field(u"User"_s), QString());
    EXPECT_EQ(reader.field(7), QString());
    EXPECT_EQ(reader.position(), 30);
    EXPECT_FALSE(reader.next());
    EXPECT_FALSE(reader.open(u"/nonexistent/Domain.upd"_s));
}

TEST(UpdateFileReader, BoundsWhatJunkCanMakeItHold) {
    // A long line without separators and a record of many separators stay bounded.
    QByteArray junk = "h\n+," + QByteArray(1 << 20, 'x') + "\n" + QByteArray(1 << 16, ',') + "\n";
    junk += QByteArray("\0\xff\x01;\n", 5);
    DUpdateFileReader reader;
    ASSERT_TRUE(reader.openBytes(junk));
    ASSERT_TRUE(reader.next());
    EXPECT_EQ(reader.field(1).size(), DUpdateFileReader::kMaxFieldChars);
    ASSERT_TRUE(reader.next());
    EXPECT_EQ(reader.fieldCount(), DUpdateFileReader::kMaxFields);
    ASSERT_TRUE(reader.next());
    EXPECT_FALSE(reader.next());
    EXPECT_EQ(reader.position(), reader.size());
}

TEST(UpdateFileReader, StreamsAMillionRecordsFromAFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"dctDictionary.upd"_s);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray chunk;
        file.write("op,word\n");
        for (int i = 0; i < 1000000; ++i) {
            chunk += "+,w" + QByteArray::number(i) + '\n';
            if (chunk.size() > (1 << 16)) {
                file.write(chunk);
                chunk.clear();
            }
        }
        file.write(chunk);
    }
    DUpdateFileReader reader;
    ASSERT_TRUE(reader.open(path));
    int records = 0;
    QString last;
    while (reader.next()) {
        ++records;
        last = reader.field(1);
    }
    EXPECT_EQ(records, 1000000);
    EXPECT_EQ(last, u"w999999"_s);
    EXPECT_EQ(reader.position(), reader.size());
}
