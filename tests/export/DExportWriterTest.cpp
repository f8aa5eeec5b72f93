/*
 * Checks DExportWriter's text reports against exact expected bytes. It covers the HTML page that a
 * spreadsheet opens, CSV with semicolons and CR LF line ends, and the columns chosen by a bit
 * mask: as the expected titles show, bits 0 to 10 select Registrar through AllTheWeb Rank in
 * order, between the fixed Domain, Availability and Last updated columns. It also covers quoting,
 * escaping, formula guarding, UTF-8 output, time formatting and picking a format from a file name.
 * Its file tests show writeFile replacing a file whole or leaving the old one on failure, writing
 * devices and descriptors in place, and refusing the program's own files. The suite sets TZ to UTC
 * before any test, so every expected time is in UTC.
 */
#include "export/DExportWriter.h"
#include "storage/TaskItem.h"

#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The exact HTML head the writer must emit; every line ends in CR LF.
const QByteArray kHtmlHead =
    "<html xmlns:v=\"urn:schemas-microsoft-com:vml\"\r\n"
    "xmlns:o=\"urn:schemas-microsoft-com:office:office\"\r\n"
    "xmlns:x=\"urn:schemas-microsoft-com:office:excel\"\r\n"
    "xmlns=\"http://www.w3.org/TR/REC-html40\">\r\n"
    "<head>\r\n"
    "<meta http-equiv=Content-Type content=\"text/html; charset=utf-8\">\r\n"
    "<meta name=ProgId content=Excel.Sheet>\r\n"
    "<meta name=Generator content=\"Microsoft Excel\">\r\n"
    "</head>\r\n"
    "<body style=\"border:.5pt solid silver;\">\r\n"
    "<table border=1 cellpadding=0 cellspacing=0 style='border-collapse: collapse; "
    "table-layout: fixed;'>\r\n";
const QByteArray kHtmlTail = "</table>\r\n</body>\r\n</html>\r\n";

// Builds the expected title row: each title in a grey centred cell, "<tr>" with no space before
// the first cell and CR LF at the end.
QByteArray htmlTitles(const QList<QByteArray>& titles) {
    QByteArray row = "<tr>";
    for (const QByteArray& t : titles) {
        row += " <td bgcolor=LightGrey align=center> " + t + " </td>";
    }
    return row + "</tr>\r\n";
}

// 2008-03-05 09:07:00 UTC
constexpr qint64 kMarch5 = 1204708020;

// Only a domain name: last_checked and is_registered keep their defaults, which the writer shows
// as "Not checked yet" with an empty availability.
TaskItem neverChecked() {
    TaskItem item;
    item.domain_name = "fresh.com";
    return item;
}

TaskItem checkedFree() {
    TaskItem item;
    item.domain_name = "free.net";
    item.last_checked = kMarch5;
    return item;
}

// The registrar holds '&', ';' and double quotes, so one value tests HTML escaping and CSV
// quoting, including a semicolon inside a field; rank_alltheweb is set empty on purpose.
TaskItem registered() {
    TaskItem item;
    item.domain_name = "taken.com";
    item.last_checked = kMarch5;
    item.is_registered = 1;
    TaskItemResults& r = item.mutableResults();
    r.registrar = "Names & Co; \"Ltd\"";
    r.whois_server = "whois.names.example";
    r.referal_url = "http://names.example";
    r.status = "ok";
    r.date_update = "01-jan-2008";
    r.date_create = "02-feb-2001";
    r.date_expire = "03-mar-2009";
    r.rank_google = "5";
    r.rank_alexa = "1200";
    r.rank_altavista = "77";
    r.rank_alltheweb = "";
    return item;
}

class ExportWriterTest : public ::testing::Test {
protected:
    // Runs once before the suite's tests; setenv and tzset make the C library's local time UTC, so
    // formatTime gives the times written in the expected texts.
    static void SetUpTestSuite() {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

}  // namespace

TEST_F(ExportWriterTest, EmptyListGivesHeaderOnly) {
    EXPECT_EQ(DExportWriter::html({}, 0),
              kHtmlHead + htmlTitles({"Domain", "Availability", "Last updated"}) + kHtmlTail);
    // Mask 0 leaves only the three fixed columns; an all-ones mask gives all 14 titles.
    EXPECT_EQ(DExportWriter::csv({}, 0), "Domain;Availability;Last updated\r\n");
    EXPECT_EQ(DExportWriter::csv({}, 0xFFFFFFFF),
              "Domain;Availability;Registrar;Whois server;Referal URL;Whois Status;Update;"
              "Create;Expire;Google rank;Alexa Rank;Altavista Rank;AllTheWeb Rank;"
              "Last updated\r\n");
}

TEST_F(ExportWriterTest, RowsByMask) {
    const TaskItem fresh = neverChecked();
    const TaskItem free = checkedFree();
    const TaskItem taken = registered();
    const QList<const TaskItem*> items{&fresh, &free, &taken};

    struct Case {
        quint32 mask;
        QByteArray csv;
        QByteArray htmlRows;
    };
    // Each case gives the CSV and the HTML rows for one mask; an empty htmlRows skips the HTML
    // check for that mask.
    const Case cases[] = {
        {0,
         "Domain;Availability;Last updated\r\n"
         "\"fresh.com\";;Not checked yet\r\n"
         "\"free.net\";\"Not Registered\";\"2008-3-5 9:7:0\"\r\n"
         "\"taken.com\";\"Registered\";\"2008-3-5 9:7:0\"\r\n",
         "<tr> <td> fresh.com </td> <td> </td>  <td> Not checked yet </td> </tr>\r\n"
         "<tr> <td> free.net </td> <td> Not Registered </td> <td> 2008-3-5 9:7:0  </td> "
         "</tr>\r\n"
         "<tr> <td> taken.com </td> <td> Registered </td> <td> 2008-3-5 9:7:0  </td> "
         "</tr>\r\n"},
        {0x80,
         "Domain;Availability;Google rank;Last updated\r\n"
         "\"fresh.com\";;;Not checked yet\r\n"
         "\"free.net\";\"Not Registered\";;\"2008-3-5 9:7:0\"\r\n"
         "\"taken.com\";\"Registered\";5;\"2008-3-5 9:7:0\"\r\n",
         "<tr> <td> fresh.com </td> <td> </td>  <td> </td>  <td> Not checked yet </td> "
         "</tr>\r\n"
         "<tr> <td> free.net </td> <td> Not Registered </td> <td> </td>  <td> 2008-3-5 9:7:0  "
         "</td> </tr>\r\n"
         "<tr> <td> taken.com </td> <td> Registered </td> <td> 5 </td> <td> 2008-3-5 9:7:0  "
         "</td> </tr>\r\n"},
        {0x7FF,
         "Domain;Availability;Registrar;Whois server;Referal URL;Whois Status;Update;Create;"
         "Expire;Google rank;Alexa Rank;Altavista Rank;AllTheWeb Rank;Last updated\r\n"
         "\"fresh.com\";;;;;;;;;;;;;Not checked yet\r\n"
         "\"free.net\";\"Not Registered\";;;;;;;;;;;;\"2008-3-5 9:7:0\"\r\n"
         "\"taken.com\";\"Registered\";\"Names & Co; \"\"Ltd\"\"\";\"whois.names.example\";"
         "\"http://names.example\";\"ok\";\"01-jan-2008\";\"02-feb-2001\";\"03-mar-2009\";"
         "5;1200;77;;\"2008-3-5 9:7:0\"\r\n",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(DExportWriter::csv(items, c.mask), c.csv);
        if (!c.htmlRows.isEmpty()) {
            const QList<QByteArray> lines = c.csv.split('\n');
            // The HTML titles come from the CSV title line, which is split on '\n' and loses its
            // trailing '\r' through chopped(1) before being split at each ';'.
            const QList<QByteArray> titles = lines.first().chopped(1).split(';');
            EXPECT_EQ(DExportWriter::html(items, c.mask),
                      kHtmlHead + htmlTitles(titles) + c.htmlRows + kHtmlTail);
        }
    }
}

// For a checked, registered item an empty field is a value: quoted empty in CSV, an empty
// cell with its value blanks in HTML; a rank stays unquoted.
TEST_F(ExportWriterTest, EmptyFieldOfRegisteredItemIsAValue) {
    TaskItem taken = registered();
    taken.mutableResults().status.clear();
    const TaskItem free = checkedFree();
    const QList<const TaskItem*> items{&taken, &free};
    // Mask 0x408 selects Whois Status (bit 3) and AllTheWeb Rank (bit 10); the cleared status
    // becomes "\"\"" in the taken row, while the free row leaves both cells bare.
    EXPECT_EQ(DExportWriter::csv(items, 0x408),
              "Domain;Availability;Whois Status;AllTheWeb Rank;Last updated\r\n"
              "\"taken.com\";\"Registered\";\"\";;\"2008-3-5 9:7:0\"\r\n"
              "\"free.net\";\"Not Registered\";;;\"2008-3-5 9:7:0\"\r\n");
    EXPECT_EQ(DExportWriter::html(items, 0x408),
              kHtmlHead +
                  htmlTitles({"Domain", "Availability", "Whois Status", "AllTheWeb Rank",
                              "Last updated"}) +
                  "<tr> <td> taken.com </td> <td> Registered </td> <td>  </td> <td>  </td> "
                  "<td> 2008-3-5 9:7:0  </td> </tr>\r\n"
                  "<tr> <td> free.net </td> <td> Not Registered </td> <td> </td>  <td> </td>  "
                  "<td> 2008-3-5 9:7:0  </td> </tr>\r\n" +
                  kHtmlTail);
}

TEST_F(ExportWriterTest, HtmlEscapesCellTexts) {
    TaskItem taken = registered();
    taken.mutableResults().status = "<script>alert(\"x\")</script>";
    // Mask 0x9 selects Registrar and Whois Status; std::as_const makes the pointer const, as the
    // list type needs.
    const QByteArray html = DExportWriter::html({&std::as_const(taken)}, 0x9);
    EXPECT_TRUE(html.contains(" <td> Names &amp; Co; &quot;Ltd&quot; </td>")) << html.toStdString();
    EXPECT_TRUE(html.contains(" <td> &lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; </td>"))
        << html.toStdString();
    // No raw tag may survive escaping anywhere in the page.
    EXPECT_FALSE(html.contains("<script>"));
}

TEST_F(ExportWriterTest, TimeWithoutLeadingZeros) {
    EXPECT_EQ(DExportWriter::formatTime(kMarch5), u"2008-3-5 9:7:0"_s);
    // No field is zero-padded: month, day, hour, minute and second appear as plain numbers, e.g.
    // second 1 is "1", not "01".
    EXPECT_EQ(DExportWriter::formatTime(1), u"1970-1-1 0:0:1"_s);
}

TEST_F(ExportWriterTest, WriteFileReportsFailure) {
    QTemporaryDir dir;
    const QString good = dir.filePath(u"DomainReport.xls"_s);
    QString error;
    ASSERT_TRUE(DExportWriter::writeFile(good, "old text that is longer", &error));
    // Writing a shorter text over a longer one must leave only the new text, so the old file is
    // replaced, not overwritten in place.
    ASSERT_TRUE(DExportWriter::writeFile(good, "new", &error));
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "new");

    const QString missing = dir.filePath(u"no/such/folder/DomainReport.xls"_s);
    EXPECT_FALSE(DExportWriter::writeFile(missing, "x", &error));
    EXPECT_FALSE(error.isEmpty());
    // No file appears, and the missing folders are not created.
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_FALSE(DExportWriter::writeFile(dir.path(), "x", &error)) << "a folder is no file";
}

TEST_F(ExportWriterTest, FullDiskKeepsTheOldFileAndNamesTheReason) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"DomainReport.xls"_s);
    QString error;
    ASSERT_TRUE(DExportWriter::writeFile(path, "the old report", &error));
    {
        const FileSizeLimit full(4096);
        // 100000 bytes exceed the 4096-byte limit that full sets for its lifetime.
        EXPECT_FALSE(DExportWriter::writeFile(path, QByteArray(100000, 'x'), &error));
    }
    EXPECT_EQ(error, u"File too large"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "the old report");
    // The listing shows that no partial or spare file was left beside the report.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{u"DomainReport.xls"_s});

    // A device is written in place, and its failure named too.
    EXPECT_FALSE(DExportWriter::writeFile(u"/dev/full"_s, "x", &error));
    EXPECT_EQ(error, u"No space left on device"_s);
}

// A server's text that a spreadsheet would run as a formula stays text in both formats.
TEST_F(ExportWriterTest, CellsThatStartAFormulaGetAQuote) {
    // Cells that begin with '=', '+', '-', '@', a tab or a CR get a leading apostrophe; an '='
    // later in the text does not.
    const struct {
        QByteArray registrar;
        QByteArray cell;
    } cases[] = {
        {"=HYPERLINK(\"http://x\")", "'=HYPERLINK(\"http://x\")"},
        {"+1+2", "'+1+2"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"\rx", "'\rx"},
        {"Names a=b", "Names a=b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.registrar.toStdString());
        TaskItem taken = registered();
        taken.mutableResults().registrar = c.registrar;
        const QList<const TaskItem*> items{&taken};
        // The expected cell is quoted by CSV rules (inner quotes doubled) and escaped by HTML
        // rules, so both formats are checked against the same guarded text.
        QByteArray quoted = c.cell;
        quoted.replace('"', "\"\"");
        // Mask 0x1 selects only Registrar, so its cell lies between the Availability and Last
        // updated separators.
        EXPECT_TRUE(DExportWriter::csv(items, 0x1).contains(";\"" + quoted + "\";"));
        QByteArray escaped = c.cell;
        escaped.replace('"', "&quot;");
        EXPECT_TRUE(DExportWriter::html(items, 0x1).contains(" <td> " + escaped + " </td>"));
    }
}

TEST_F(ExportWriterTest, ADescriptorIsWrittenInPlaceAndOwnFilesAreRefused) {
    QTemporaryDir dir;
    const QString log = dir.filePath(u"log.txt"_s);
    {
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("earlier lines\n");
    }
    // As "export --output /dev/fd/N >> log.txt" would give it: the file open for appending.
    QFile append(log);
    ASSERT_TRUE(append.open(QIODevice::Append));
    QString error;
    // The descriptor path refers to the file already open for appending, so the report follows the
    // earlier lines rather than truncating them.
    EXPECT_TRUE(DExportWriter::writeFile(u"/dev/fd/%1"_s.arg(append.handle()), "report\n", &error))
        << error.toStdString();
    append.close();
    QFile read(log);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_EQ(read.readAll(), "earlier lines\nreport\n");

    const QString db = dir.filePath(u"data/Orvandel.db"_s);
    const QString settings = dir.filePath(u"config/settings.json"_s);
    // The list of own files is built from the database and settings paths before either exists.
    const QStringList own = DExportWriter::ownFiles(db, settings);
    // The data folder is created so a refusal cannot come from a missing folder; the exact error
    // text below shows the own-files check failed for the config path too.
    QDir().mkpath(dir.filePath(u"data"_s));
    // The database, its -wal and -shm companions, the settings file and a ".." spelling of the
    // database path must all be refused.
    for (const QString& path : {db, db + u"-wal"_s, db + u"-shm"_s, settings,
                                dir.filePath(u"data/../data/Orvandel.db"_s)}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(DExportWriter::writeFile(path, "x", &error, own));
        EXPECT_EQ(error, u"it is one of the program's own files"_s);
        EXPECT_FALSE(QFile::exists(path));
    }
    // Another file in the same folder is accepted, so only the listed paths are refused.
    EXPECT_TRUE(DExportWriter::writeFile(dir.filePath(u"data/report.csv"_s), "x", &error, own));
}

namespace {

// The fields of one CSV line, semicolons inside double quotes kept in their field.
QList<QByteArray> csvFields(const QByteArray& line) {
    // Starts with one empty field, so an empty line has one field and each unquoted ';' adds one.
    QList<QByteArray> fields{QByteArray()};
    bool quoted = false;
    for (const char c : line) {
        // Each quote flips the state, so a doubled quote inside a field flips twice and leaves it
        // quoted; quote characters stay in the field text.
        if (c == '"')
            quoted = !quoted;
        if (c == ';' && !quoted)
            fields.append(QByteArray());
        else
            fields.last() += c;
    }
    return fields;
}

}  // namespace

// Readers split at CR LF and count fields from the title line: every line, whatever the
// columns and the item, has as many fields as the titles.
TEST_F(ExportWriterTest, EveryLineEndsWithCrLfAndHasTheTitlesFieldCount) {
    const TaskItem fresh = neverChecked();
    const TaskItem free = checkedFree();
    const TaskItem taken = registered();
    TaskItem unconvertible = registered();
    // A last_checked too large to convert to a date; its row must still have the full field count.
    unconvertible.last_checked = std::numeric_limits<qint64>::max();
    const QList<const TaskItem*> items{&fresh, &free, &taken, &unconvertible};
    for (const quint32 mask : {0u, 0x80u, 0x408u, 0x7FFu}) {
        SCOPED_TRACE(mask);
        const QByteArray csv = DExportWriter::csv(items, mask);
        ASSERT_TRUE(csv.endsWith("\r\n"));
        // Equal counts mean every LF is preceded by CR, with no bare LF anywhere.
        EXPECT_EQ(csv.count('\n'), csv.count("\r\n"));
        QList<QByteArray> lines;
        // The final CR LF is removed first so the split gives no empty last line; any remaining CR
        // is removed from each line.
        for (const QByteArray& line : csv.chopped(2).split('\n'))
            lines.append(line.endsWith('\r') ? line.chopped(1) : line);
        // One title line plus one line per item; a line break inside a cell would add lines here.
        ASSERT_EQ(lines.size(), items.size() + 1);
        const qsizetype titles = csvFields(lines.first()).size();
        for (const QByteArray& line : lines.mid(1))
            EXPECT_EQ(csvFields(line).size(), titles) << line.toStdString();

        const QByteArray html = DExportWriter::html(items, mask);
        EXPECT_EQ(html.count('\n'), html.count("\r\n"));
        // The HTML must contain no "\n\r" sequence just before a '<'.
        EXPECT_FALSE(html.contains("\n\r<"));
    }
}

// The HTML names UTF-8 and both files are UTF-8, including a server's Latin-1 text, which
// keeps its ASCII and gets replacement characters for the rest.
TEST_F(ExportWriterTest, FilesAreUtf8AsDeclared) {
    TaskItem utf8 = registered();
    utf8.mutableResults().registrar = "Soci\xc3\xa9t\xc3\xa9 G\xc3\xa9n\xc3\xa9rale";
    TaskItem latin1 = registered();
    latin1.domain_name = "latin.com";
    latin1.mutableResults().registrar = "Soci\xe9t\xe9";
    const QList<const TaskItem*> items{&utf8, &latin1};
    for (const DExportWriter::Format format :
         {DExportWriter::Format::Html, DExportWriter::Format::Csv}) {
        const QByteArray text = DExportWriter::build(format, items, 0x1);
        // Decoding invalid UTF-8 replaces bad bytes, so the re-encoded text equals the original
        // only if it was valid UTF-8.
        EXPECT_EQ(QString::fromUtf8(text).toUtf8(), text) << "not valid UTF-8";
        EXPECT_TRUE(text.contains("Soci\xc3\xa9t\xc3\xa9 G\xc3\xa9n\xc3\xa9rale"));
        // The Latin-1 registrar appears with its ASCII kept and each non-ASCII byte replaced, as
        // these expected bytes show.
        EXPECT_TRUE(text.contains("Soci\xef\xbf\xbdt\xef\xbf\xbd"));
    }
    const QByteArray html = DExportWriter::html(items, 0x1);
    EXPECT_TRUE(
        html.contains("<meta http-equiv=Content-Type content=\"text/html; charset=utf-8\">"));
    // The page declares UTF-8 and the string "1251" appears nowhere in it.
    EXPECT_FALSE(html.contains("1251"));
}

TEST_F(ExportWriterTest, FormatFromTheFileName) {
    using F = DExportWriter::Format;
    const struct {
        QString path;
        std::optional<F> format;
    } cases[] = {
        {u"report.csv"_s, F::Csv},           {u"/tmp/Report.CSV"_s, F::Csv},
        {u"report.xls"_s, F::Html},          {u"report.html"_s, F::Html},
        {u"report.htm"_s, F::Html},          {u"report"_s, std::nullopt},
        {u"report.txt"_s, std::nullopt},     {u"csv"_s, std::nullopt},
        {u"dir.csv/report"_s, std::nullopt},
    };
    // The suffix is matched without regard to case; xls, html and htm mean HTML, a missing or
    // other suffix gives no format, and only the last path part counts, so "dir.csv/report" has
    // none.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(DExportWriter::formatForPath(c.path), c.format);
    }
}
