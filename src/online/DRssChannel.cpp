/*
 * Turns the raw bytes of an RSS answer into stored rows. decode picks the encoding declared in the
 * XML header, converting with iconv or else with Ansi::toWide, and strips a byte order mark. walk
 * reads a parsed tree into a DRssFeed of channel fields and items. cleanText and parseDate
 * normalize each value along the way. store merges the items into the RSSItems table and the
 * channel fields into the RSSChannels row. It also sets the object's change flags and its cached
 * channel fields.
 */
#include "DRssChannel.h"

#include "CXMLReader.h"
#include "base/AnsiText.h"
#include "storage/DDatabase.h"
#include "storage/DictionaryQuery.h"
#include "storage/SqlFormat.h"

#include <QDateTime>
#include <QTimeZone>

#include <iconv.h>
#include <cerrno>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Table names used by store.
const QString kItems = u"RSSItems"_s;
const QString kChannels = u"RSSChannels"_s;

QString quote(const QString& text) {
    return DDatabase::QuoteText(text);
}

// Converts with iconv from the named encoding to UTF-8; nothing when iconv does not know it.
// A byte sequence that is not valid in the encoding becomes U+FFFD.
std::optional<QString> viaIconv(const QByteArray& name, const QByteArray& body) {
    // iconv_open returns (iconv_t)-1 for an encoding it does not know, and decode then falls back.
    iconv_t cd = iconv_open("UTF-8", name.constData());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    QByteArray out;
    // Only a size hint; the loop appends whatever each pass produces.
    out.reserve(body.size() * 2 + 16);
    char* in = const_cast<char*>(body.constData());
    size_t inLeft = static_cast<size_t>(body.size());
    std::vector<char> buffer(64 * 1024);
    while (inLeft > 0) {
        char* o = buffer.data();
        size_t oLeft = buffer.size();
        const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buffer.data(), static_cast<qsizetype>(buffer.size() - oLeft));
        if (r == static_cast<size_t>(-1)) {
            // E2BIG only means the 64 KiB buffer filled; its output was appended above, so the
            // loop goes on with an empty buffer.
            if (errno == E2BIG)
                continue;
            // An invalid or cut-short sequence: mark it and go on after its first byte.
            out.append("\xEF\xBF\xBD");
            // Skipping one byte at a time also covers a sequence cut short at the end of the body,
            // so inLeft always shrinks.
            ++in;
            --inLeft;
            // Resets iconv's shift state before going on after the bad byte.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return QString::fromUtf8(out);
}

// Reads one number field of a date: up to five characters before a blank or colon, then one
// colon and one blank are dropped. Its value is the leading decimal number.
bool readNumber(QStringView& t, int& value) {
    qsizetype n = 0;
    // For "12:34:56" the field is 12 and t becomes "34:56"; for "+0100" the value is 100.
    while (n < t.size() && t[n] != u' ' && t[n] != u':')
        ++n;
    // A field longer than five characters fails the whole date; an empty or non-numeric field
    // reads as 0.
    if (n > 5)
        return false;
    const QStringView field = t.first(n);
    t = t.sliced(n);
    if (t.startsWith(u':'))
        t = t.sliced(1);
    if (t.startsWith(u' '))
        t = t.sliced(1);
    qsizetype i = 0;
    bool negative = false;
    if (i < field.size() && (field[i] == u'-' || field[i] == u'+'))
        negative = field[i++] == u'-';
    value = 0;
    for (; i < field.size() && field[i] >= u'0' && field[i] <= u'9'; ++i)
        value = value * 10 + (field[i].unicode() - u'0');
    if (negative)
        value = -value;
    return true;
}

}  // namespace

QByteArray DRssChannel::declaredEncoding(const QByteArray& body) {
    // Only the text before the first '>' is searched, which is the XML declaration when the body
    // starts with one.
    const qsizetype gt = body.indexOf('>');
    const QByteArray head = gt < 0 ? body : body.left(gt);
    // Only the all-lower and all-upper spellings are found.
    qsizetype at = head.indexOf("encoding");
    if (at < 0)
        at = head.indexOf("ENCODING");
    if (at < 0)
        return {};
    // Only a double-quoted value is taken, lowercased: encoding="Windows-1251" gives windows-1251.
    const qsizetype open = head.indexOf('"', at);
    const qsizetype close = open < 0 ? -1 : head.indexOf('"', open + 1);
    if (close < 0)
        return {};
    return head.mid(open + 1, close - open - 1).toLower();
}

QString DRssChannel::decode(const QByteArray& body) {
    const QByteArray name = declaredEncoding(body);
    std::optional<QString> text;
    // A name holding a slash is not handed to iconv; an unknown or empty name falls back to
    // Ansi::toWide.
    if (!name.isEmpty() && !name.contains('/'))
        text = viaIconv(name, body);
    if (!text)
        text = Ansi::toWide(body);
    // Removes a byte order mark left as the first character after conversion.
    if (text->startsWith(QChar(0xFEFF)))
        text->remove(0, 1);
    return *text;
}

DRssFeed DRssChannel::walk(const XmlNode* root) {
    DRssFeed feed;
    if (!root)
        return feed;
    // Depth first, in document order, without recursion (feeds can nest deeply).
    struct Frame {
        const XmlNode* node;
        size_t next;
    };
    // Each frame holds a node and the index of its next child to visit.
    std::vector<Frame> stack{{root, 0}};
    // The root counts as well as any nested rss element.
    if (root->name.compare(u"rss"_s, Qt::CaseInsensitive) == 0)
        feed.isRss = true;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next >= frame.node->children.size()) {
            stack.pop_back();
            continue;
        }
        // frame must not be used after the push_back below, which can reallocate the stack.
        const XmlNode* child = frame.node->children[frame.next++].get();
        if (!child->isElement())
            continue;
        const QString& name = child->name;
        if (name.compare(u"rss"_s, Qt::CaseInsensitive) == 0)
            feed.isRss = true;
        if (name.compare(u"item"_s, Qt::CaseInsensitive) == 0) {
            // A feed of tens of thousands of items would keep the window busy for minutes:
            // the first ones are news enough.
            if (feed.items.size() >= kMaxItems)
                continue;
            DRssItem item;
            // Only an item's direct child elements are read, and items are never pushed, so
            // nothing inside an item reaches the channel fields.
            for (const auto& part : child->children) {
                if (!part->isElement())
                    continue;
                // link is kept as written; the other text fields go through cleanText.
                const QString value = part->firstChildText();
                if (part->name.compare(u"title"_s, Qt::CaseInsensitive) == 0)
                    item.title = cleanText(value);
                else if (part->name.compare(u"link"_s, Qt::CaseInsensitive) == 0)
                    item.link = value;
                else if (part->name.compare(u"description"_s, Qt::CaseInsensitive) == 0)
                    item.description = cleanText(value);
                else if (part->name.compare(u"category"_s, Qt::CaseInsensitive) == 0)
                    item.category = cleanText(value);
                else if (part->name.compare(u"pubDate"_s, Qt::CaseInsensitive) == 0)
                    item.date = parseDate(value);
            }
            feed.items.append(item);
            continue;
        }
        // Channel fields come from any title, link or description outside items, at any depth; a
        // later one in document order overwrites an earlier one.
        if (name.compare(u"title"_s, Qt::CaseInsensitive) == 0)
            feed.title = cleanText(child->firstChildText());
        else if (name.compare(u"link"_s, Qt::CaseInsensitive) == 0)
            feed.link = child->firstChildText();
        else if (name.compare(u"description"_s, Qt::CaseInsensitive) == 0)
            feed.description = cleanText(child->firstChildText());
        // Every non-item element is descended into, including those that set channel fields.
        stack.push_back({child, 0});
    }
    return feed;
}

QString DRssChannel::cleanText(const QString& text) {
    QString stripped;
    stripped.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'<') {
            // An unclosed '<' drops the rest of the text.
            qsizetype end = text.indexOf(u'>', i + 1);
            if (end < 0)
                end = n;
            const QStringView tag = QStringView(text).sliced(i + 1, end - i - 1);
            // Only a p or br tag followed by a blank, in any case, becomes a line break: <p
            // class=x>Hi gives a line break then Hi, but <br> gives nothing.
            if (tag.startsWith(u"P ", Qt::CaseInsensitive) ||
                tag.startsWith(u"BR ", Qt::CaseInsensitive))
                stripped += u'\n';
            i = end;
        } else if (c == u'>') {
            stripped.clear();
        } else {
            stripped += c;
        }
    }
    static const struct {
        QStringView name;
        char16_t c;
    } kRefs[] = {
        {u"nbsp;", u' '}, {u"quot;", u'"'}, {u"amp;", u'&'}, {u"lt;", u'<'}, {u"gt;", u'>'}};
    QString out;
    out.reserve(stripped.size());
    const qsizetype m = stripped.size();
    for (qsizetype i = 0; i < m; ++i) {
        if (stripped[i] != u'&') {
            out += stripped[i];
            continue;
        }
        const QStringView rest = QStringView(stripped).sliced(i + 1);
        bool replaced = false;
        for (const auto& r : kRefs) {
            if (rest.startsWith(r.name)) {
                out += QChar(r.c);
                i += r.name.size();
                replaced = true;
                break;
            }
        }
        if (!replaced && rest.startsWith(u'#')) {
            qsizetype d = 1;
            qint64 value = 0;
            // At most nine decimal digits are read; the hexadecimal &#x form is not decoded.
            while (d < rest.size() && rest[d] >= u'0' && rest[d] <= u'9' && d < 10)
                value = value * 10 + (rest[d++].unicode() - u'0');
            // Zero or a number past Unicode names no character: kept as written.
            if (d > 1 && value > 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) {
                const char32_t ch = static_cast<char32_t>(value);
                out += QString::fromUcs4(&ch, 1);
                // For &#233; d ends at 4, so together with the loop's own step i moves past all
                // six characters and é is emitted.
                i += d + 1;  // the character after the digits goes too
                replaced = true;
            }
        }
        if (!replaced)
            out += u'&';
    }
    qsizetype begin = 0;
    qsizetype end = out.size();
    // Only space, tab, CR and LF are trimmed, which includes a non-breaking space turned into a
    // blank above.
    auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    while (begin < end && blank(out[begin]))
        ++begin;
    while (end > begin && blank(out[end - 1]))
        --end;
    return out.mid(begin, end - begin);
}

qint64 DRssChannel::parseDate(const QString& text) {
    QStringView t(text);
    // A weekday such as "Tue," is skipped by position, so "Tue, 10 Jun 2003 04:00:00 GMT"
    // continues at "10 Jun".
    if (t.size() > 3 && t[3] == u',')
        t = t.sliced(4);
    if (t.startsWith(u' '))
        t = t.sliced(1);
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    if (!readNumber(t, day))
        return 0;
    qsizetype n = 0;
    // The month name ends at a blank or a dot, so Jun and Jun. both match in any case; an unknown
    // name leaves month 0 and the date fails below.
    while (n < t.size() && t[n] != u' ' && t[n] != u'.')
        ++n;
    static const QStringView kMonths[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                          u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
    int month = 0;
    for (int i = 0; i < 12; ++i) {
        if (t.first(n).compare(kMonths[i], Qt::CaseInsensitive) == 0)
            month = i + 1;
    }
    t = t.sliced(n);
    if (t.startsWith(u'.'))
        t = t.sliced(1);
    if (t.startsWith(u' '))
        t = t.sliced(1);
    // For "2003 04:00:00 GMT" these give year 2003, hour 4, minute 0 and second 0, and leave t at
    // "GMT".
    if (!readNumber(t, year) || !readNumber(t, hour) || !readNumber(t, minute) ||
        !readNumber(t, second))
        return 0;
    // 0 is the result of every unreadable date, and store treats a stored 0 as no date.
    if (year < 1900 || month < 1 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59)
        return 0;
    const QDate date(year, month, day);
    if (!date.isValid())
        return 0;
    // The fields are taken as UTC; an offset after them is applied next.
    qint64 seconds = QDateTime(date, QTime(hour, minute, second), Qt::UTC).toSecsSinceEpoch();
    // A zone starting with G adds nothing, and a zone name with no sign, such as EST, is also
    // taken as UTC.
    if (!t.isEmpty() && !t.startsWith(u'G')) {
        int sign = 0;
        if (t.startsWith(u'-') || t.startsWith(u'+')) {
            sign = t[0] == u'-' ? -1 : 1;
            t = t.sliced(1);
        }
        if (sign != 0) {
            int hh = 0, mm = 0;
            if (t.contains(u':')) {
                readNumber(t, hh);
                readNumber(t, mm);
            } else {
                int hhmm = 0;
                // For +0200 hhmm is 200, so two hours are subtracted and 04:00 +0200 becomes 02:00
                // UTC.
                readNumber(t, hhmm);
                hh = hhmm / 100;
                mm = hhmm % 100;
            }
            seconds -= sign * (qint64(hh) * 3600 + qint64(mm) * 60);
        }
    }
    return seconds;
}

void DRssChannel::store(DDatabase& db, const DRssFeed& feed) {
    for (const DRssItem& item : feed.items) {
        bool found = false;
        int id = 0;
        QString link, description, category;
        qint64 stored = 0;
        // The item is matched by channel and title; only the first matching row is read, because
        // the callback returns false.
        DictQuery::forEachRow(db,
                              Sql::format("SELECT * FROM %s WHERE (ChannelID=%d) AND (Title='%s');",
                                          kItems, ID, quote(item.title)),
                              [&](const CppSQLite3Query& q) {
                                  found = true;
                                  id = q.GetIntField(0);
                                  // Columns are read by position: 0 is the row id, and 3 to 6 are
                                  // Link, Description, Category and PubDate.
                                  link = q.GetStringField(3);
                                  description = q.GetStringField(4);
                                  category = q.GetStringField(5);
                                  stored = q.GetInt64Field(6);
                                  return false;
                              });
        if (!found) {
            // New rows start with Readed 0.
            db.ExecDml(Sql::format(
                "INSERT INTO %s (ChannelID, Title, Link, Description, Category, PubDate, Readed) "
                "VALUES (%d, '%s', '%s', '%s', '%s', %I64d, %d);",
                kItems, ID, quote(item.title), quote(item.link), quote(item.description),
                quote(item.category), item.date, 0));
            // An inserted or refreshed item sets both flags.
            changed = isNew = true;
            continue;
        }
        // A row is refreshed from a feed whose date is not newer than the stored one (or when
        // no date was stored), and only when something differs, so a feed read again unchanged
        // reports nothing new.
        const bool differs = link != item.link || description != item.description ||
                             category != item.category || stored != item.date;
        if ((stored == 0 || stored > item.date) && differs) {
            db.ExecDml(
                Sql::format("UPDATE %s SET Title = '%s', Link = '%s', Description = '%s', "
                            "Category = '%s', PubDate = %I64d WHERE ID = %d;",
                            kItems, quote(item.title), quote(item.link), quote(item.description),
                            quote(item.category), item.date, id));
            changed = isNew = true;
        }
    }
    bool identical = false;
    // The channel row is looked up by all four fields together; any difference leads to the update
    // below.
    DictQuery::forEachRow(
        db,
        Sql::format("SELECT * FROM %s WHERE (Title = '%s') AND (Description = '%s') AND (Link = "
                    "'%s') AND (Url = '%s');",
                    kChannels, quote(feed.title), quote(feed.description), quote(feed.link),
                    DDatabase::QuoteAnsiText(Url)),
        [&](const CppSQLite3Query&) {
            identical = true;
            return false;
        });
    if (!identical) {
        // The update targets the row by ID, not by the Url used in the lookup, and resets
        // BuildDate to 0.
        db.ExecDml(Sql::format(
            "UPDATE %s SET Title = '%s', Link = '%s', Description = '%s', BuildDate = %d WHERE ID "
            "= %d;",
            kChannels, quote(feed.title), quote(feed.link), quote(feed.description), 0, ID));
        // The object's own channel fields follow the stored ones.
        title = feed.title;
        link = feed.link;
        description = feed.description;
    }
}
