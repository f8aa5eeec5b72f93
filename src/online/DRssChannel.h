#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class DDatabase;
struct XmlNode;

// One parsed news item.
struct DRssItem {
    int ID = 0;
    int ChannelID = 0;
    QString title;
    QString link;
    QString description;
    QString category;
    qint64 date = 0;  // seconds since 1970 UTC; 0 when the feed gives none
    bool read = false;
};

// What a feed says about its channel and its items.
struct DRssFeed {
    bool isRss = false;  // an element named rss was met
    QString title;
    QString link;
    QString description;
    QList<DRssItem> items;
};

// One news channel: its row of RSSChannels, the parsing of its feed and the storing of its
// items. The text helpers are pure functions of their input.
class DRssChannel {
public:
    // The most items read from one feed; the rest of a longer feed is left out.
    static constexpr qsizetype kMaxItems = 500;

    int ID = 0;
    QByteArray Url;
    QString title;
    QString link;
    QString description;
    int buildDate = 0;
    QString requested;  // the address last requested for it
    bool changed = false;
    bool isNew = false;

    // The body converted to text by the encoding its XML declaration names (iconv), or the
    // 8-bit code page when it names none or one iconv does not know; a leading U+FEFF is dropped.
    static QString decode(const QByteArray& body);
    // The encoding name the declaration gives, lower-cased; empty when there is none.
    static QByteArray declaredEncoding(const QByteArray& body);
    // Walks a parsed document for the channel's values and its items.
    static DRssFeed walk(const XmlNode* root);
    // Markup stripped (a <P ...> or <BR ...> tag becomes a line feed), the few references
    // replaced, blanks trimmed.
    static QString cleanText(const QString& text);
    // An RFC 822 date ("Tue, 10 Jun 2008 04:00:00 +0200") in seconds since 1970 UTC; 0 when it
    // cannot be read.
    static qint64 parseDate(const QString& text);

    // Stores the items (insert, or update a row of the same title whose values changed) and the
    // channel's values; sets the changed and new flags.
    void store(DDatabase& db, const DRssFeed& feed);
};
