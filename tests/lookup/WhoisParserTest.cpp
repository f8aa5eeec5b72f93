/*
 * Checks how DWhoisParser::Parse writes a WHOIS answer into a TaskItem: the raw answer, the
 * registered flag, the check time and the record's fields. It also checks IsDoubtful, which tells
 * a trusted free reading from a throttled, empty or unreadable one. Fields are merged across
 * successive parses of the same item, and a long answer is read fully. The overload that takes a
 * server sets or clears DOUBTFUL_MARK in check_flags; the plain one leaves that bit alone.
 */
#include "lookup/DWhoisParser.h"
#include "storage/TaskItem.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <QList>

namespace {

// registered is the expected is_registered value, 1 or 0. doubtful is checked only when the answer
// reads as not registered.
struct ParseCase {
    const char* what;
    QByteArray answer;
    int registered;
    bool doubtful;
    QByteArray registrar;
    QByteArray whoisServer;
    QByteArray status;
    QByteArray dateExpire;
};

}  // namespace

TEST(WhoisParserTest, ReadsRecordsAndJudgesDoubt) {
    // Repeated Status lines join with ", " ("a, b"). A value keeps its trailing blanks before the
    // line end ("2030-01-01 "). A label inside another label's value stays part of that value
    // ("Whois Server: w" as the registrar).
    const QList<ParseCase> cases{
        {"thin registry record",
         "Domain Name: EXAMPLE.COM\nRegistrar: X\nWhois Server: whois.x\nStatus: a\nStatus: b\n"
         "Expiration Date: 01-jan-2010\n",
         1, false, "X", "whois.x", "a, b", "01-jan-2010"},
        {"alternative labels, CR CR LF line ends",
         "Domain name: example.net\r\r\nSponsoring Registrar: Y\r\r\nDomain Status: ok\r\r\n"
         "Domain Expiration Date:   2030-01-01 \r\r\n",
         1, false, "Y", "", "ok", "2030-01-01 "},
        {"disclaimer above the record sets nothing",
         "Registrar: Disclaimer Inc\nStatus: legal\n\nDomain Name: A.COM\nStatus: active\n", 1,
         false, "", "", "active", ""},
        {"record label in any letter case", "DOMAIN NAME: A.COM\nREGISTRAR: X\n", 1, false, "X", "",
         "", ""},
        {"no-match text", "No match for \"FREE.COM\".\r\n", 0, false, "", "", "", ""},
        {"throttled", "Please go away for 13 Seconds\r\n", 0, true, "", "", "", ""},
        {"rate limit", "WHOIS LIMIT EXCEEDED - SEE WWW.PIR.ORG/WHOIS FOR DETAILS\n", 0, true, "",
         "", "", ""},
        {"empty answer", "", 0, true, "", "", "", ""},
        {"one character", "x", 0, true, "", "", "", ""},
        {"answer of nothing but line ends", QByteArray("\r\n").repeated(1000), 0, true, "", "", "",
         ""},
        {"cut off in a label", "Domain Name: A.COM\nRegistrar: X\nExpiration Da", 1, false, "X", "",
         "", ""},
        {"first matching label wins", "Domain Name: A.COM\nRegistrar: Whois Server: w\n", 1, false,
         "Whois Server: w", "", "", ""},
        {"DNS answer, registered", "DNS Lookup - Registered", 1, false, "", "", "", ""},
        {"DNS answer, not registered", "DNS lookup - Not Registered", 0, false, "", "", "", ""},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.what);
        TaskItem item;
        // Each case starts from a fresh item, so an empty expected field means the answer set
        // nothing.
        DWhoisParser::Parse(c.answer, item);
        EXPECT_EQ(item.is_registered, c.registered);
        // The raw answer is stored whole even when nothing in it could be read.
        EXPECT_EQ(item.results().raw_data, c.answer);
        // Every parse stamps a check time, including empty and throttled answers.
        EXPECT_GT(item.last_checked, 0);
        EXPECT_EQ(item.results().registrar, c.registrar);
        EXPECT_EQ(item.results().whois_server, c.whoisServer);
        EXPECT_EQ(item.results().status, c.status);
        EXPECT_EQ(item.results().date_expire, c.dateExpire);
        // IsDoubtful is asked only for unregistered readings, where it decides whether "not
        // registered" can be believed.
        if (!item.is_registered) {
            EXPECT_EQ(DWhoisParser::IsDoubtful(c.answer), c.doubtful);
        }
    }
}

// Checks that a second parse replaces the fields it names and keeps the rest. Status is replaced
// rather than appended across parses: "s2", not "s1, s2".
TEST(WhoisParserTest, SecondAnswerOverwritesOnlyWhatItNames) {
    TaskItem item;
    DWhoisParser::Parse(
        "Domain Name: A.COM\nRegistrar: R\nWhois Server: w\nStatus: s1\n"
        "Creation Date: 2001\n",
        item);
    DWhoisParser::Parse("Domain Name: A.COM\nStatus: s2\nUpdated Date: 2020\n", item);
    EXPECT_EQ(item.results().registrar, "R");
    EXPECT_EQ(item.results().whois_server, "w");
    EXPECT_EQ(item.results().status, "s2");
    EXPECT_EQ(item.results().date_create, "2001");
    EXPECT_EQ(item.results().date_update, "2020");

    // A details answer without a record turns the item into not registered.
    DWhoisParser::Parse("No entries found.\n", item);
    // A no-entries answer marks the item free and replaces the raw data, yet the registrar from
    // the earlier record stays (checked next).
    EXPECT_EQ(item.is_registered, 0);
    EXPECT_EQ(item.results().raw_data, "No entries found.\n");
    EXPECT_EQ(item.results().registrar, "R");
}

// The registrar label after 200000 status lines must still be read, so parsing cannot stop early
// or give up on length.
TEST(WhoisParserTest, LongAnswerIsReadInOnePass) {
    QByteArray answer = "Domain Name: BIG.COM\r\n";
    for (int i = 0; i < 200000; ++i)
        answer += "Status: s\r\n";
    answer += "Registrar: last\r\n";
    TaskItem item;
    DWhoisParser::Parse(answer, item);
    EXPECT_EQ(item.is_registered, 1);
    EXPECT_EQ(item.results().registrar, "last");
    // 200000 values of one character joined by 199999 separators of two characters: 200000 +
    // 399998 = 599998 = 200000*3 - 2.
    EXPECT_EQ(item.results().status.size(), 200000 * 3 - 2);
}

TEST(WhoisParserTest, ServerFormSetsAndClearsTheDoubtfulMark) {
    TaskItem item;
    // The item starts with other flag bits set, to prove Parse touches only DOUBTFUL_MARK.
    item.check_flags = CHECK_WHOIS | DONE_WHOIS;
    DWhoisParser::Parse("Domain Name: A.COM\nRegistrar: R\n", "whois.test", item);
    EXPECT_EQ(item.is_registered, 1);
    EXPECT_FALSE(item.check_flags & DOUBTFUL_MARK);

    // A throttled re-check: doubtful, never free; the record's fields stay for the details.
    DWhoisParser::Parse("Please go away for 13 Seconds\r\n", "whois.test", item);
    EXPECT_EQ(item.is_registered, 0);
    EXPECT_TRUE(item.check_flags & DOUBTFUL_MARK);
    // Masking out DOUBTFUL_MARK must leave exactly the two bits set before the parse.
    EXPECT_EQ(item.check_flags & ~static_cast<quint32>(DOUBTFUL_MARK),
              static_cast<quint32>(CHECK_WHOIS | DONE_WHOIS));
    EXPECT_EQ(item.results().registrar, "R");
    EXPECT_EQ(item.results().raw_data, "Please go away for 13 Seconds\r\n");

    // A trusted no-match answer leaves the item free and clears the mark set by the throttled
    // answer.
    DWhoisParser::Parse("No match for \"A.COM\".\r\n", "whois.test", item);
    EXPECT_EQ(item.is_registered, 0);
    EXPECT_FALSE(item.check_flags & DOUBTFUL_MARK);

    // The form without a server leaves the mark to its caller.
    item.check_flags |= DOUBTFUL_MARK;
    DWhoisParser::Parse("Domain Name: A.COM\nRegistrar: R\n", item);
    EXPECT_TRUE(item.check_flags & DOUBTFUL_MARK);
}
