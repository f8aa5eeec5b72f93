/*
 * Checks how DVerdictEngine::judge reads a WHOIS answer, optionally with the server that sent it
 * and the queried name, into a WhoisVerdict. The verdict has an outcome of registered, not
 * registered or doubtful, the record's registrar, server, status and expiry, a throttle wait, a
 * referral and a reason. A recorded corpus is scored against fixed rates. A rule table pins every
 * field for hand-made answers. Hostile byte patterns must still end in a verdict whose reason
 * stays short.
 */
#include "lookup/DVerdictEngine.h"
#include "support/AnswerCorpus.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <QList>

#include <iostream>

namespace {

// Short aliases keep the table rows below on one line each: R is Registered, N is NotRegistered, D
// is Doubtful.
constexpr auto R = WhoisVerdict::Registered;
constexpr auto N = WhoisVerdict::NotRegistered;
constexpr auto D = WhoisVerdict::Doubtful;

// One expected verdict. The trailing fields are positional (registrar, whoisServer, status,
// dateExpire, retryAfter), so a case that expects only a status still passes two empty strings
// before it. Any field a case leaves out must come back empty.
struct RuleCase {
    const char* what;
    QByteArray answer;
    // An empty server judges with the common phrases only. A named server also enables that
    // server's own phrases, as the two "x.nl is free" cases show: doubtful from another server,
    // free from its own.
    QByteArray server;
    WhoisVerdict::Outcome outcome;
    QByteArray registrar = {};
    QByteArray whoisServer = {};
    QByteArray status = {};
    QByteArray dateExpire = {};
    // -1 is what the verdict must hold when the answer names no wait.
    int retryAfter = -1;
};

}  // namespace

// Every recorded answer of the corpus against its truth table. Each miss is printed with its
// file; the build fails on any answer wrongly read as free and below the rates below.
TEST(VerdictEngineTest, RecordedAnswersAreJudgedAsTheTruthTableSays) {
    // loadAnswerCorpus fills error when it cannot load the corpus; the assertion prints it.
    QString error;
    const QList<CorpusAnswer> corpus = loadAnswerCorpus(&error);
    // Stopping on an empty corpus matters because the rate checks would pass vacuously: with total
    // 0, 0*100 >= 0*97 holds.
    ASSERT_FALSE(corpus.isEmpty()) << error.toStdString();
    const CorpusScore score = scoreAnswerCorpus(corpus);
    // Every miss is printed, but only a miss whose text reports "got not-registered" fails here. A
    // taken name read as free fails the build alone; other misses only count against the rate.
    for (const QString& miss : score.mismatches) {
        std::cout << "  " << miss.toStdString() << "\n";
        if (miss.contains(QLatin1String(", got not-registered")))
            ADD_FAILURE() << "read as free: " << miss.toStdString();
    }
    std::cout << "verdicts: " << score.correct << "/" << score.total << " correct, false free "
              << score.falseFree << "; registrar server " << score.serversCaptured << "/"
              << score.serversNamed << "; expiry " << score.expiryCaptured << "/"
              << score.expiryNamed << "\n";
    // The rates use integer cross-multiplication to avoid division: 970 correct of 1000 passes
    // (97000 >= 97000), 969 fails. Servers need 95%, and expiry is only printed.
    EXPECT_EQ(score.falseFree, 0);
    EXPECT_GE(score.correct * 100, score.total * 97);
    EXPECT_GE(score.serversCaptured * 100, score.serversNamed * 95);
}

TEST(VerdictEngineTest, Rules) {
    const QList<RuleCase> cases{
        {"labels in any letter case",
         "domain name: a.com\nREGISTRAR WHOIS SERVER: whois.r.test\nregistry expiry date: 2030\n",
         {},
         R,
         "",
         "whois.r.test",
         "",
         "2030"},
        {"padded labels and bracketed labels",
         "Registrar..........: Dots Ltd\n[Domain Name]   A.JP\n[Expires on]    2031/01/31\n"
         "[Status]        Active\n",
         {},
         R,
         "",
         "",
         "Active",
         "2031/01/31"},
        {"value on the next line, deeper indented",
         "    Domain name:\n        a.co.uk\n    Registrar:\n        Example Ltd [Tag = EX]\n"
         "        URL: https://ex.test\n    Relevant dates:\n        Expiry date:  01-Jan-2030\n",
         {},
         R,
         "Example Ltd [Tag = EX]",
         "",
         "",
         "01-Jan-2030"},
        {"empty value followed by another label keeps its own line",
         "Domain Name: A.COM\nRegistrar:\nRegistrar IANA ID: 1\nStatus: ok\n",
         {},
         R,
         "",
         "",
         "ok",
         ""},
        {"disclaimer above the record sets no field",
         "Registrar: Disclaimer Inc\nStatus: legal\n\nDomain Name: A.COM\nStatus: active\n",
         {},
         R,
         "",
         "",
         "active",
         ""},
        {"free status inside a record", "Domain: free.de\nStatus: free\n", {}, N},
        {"available status inside a record",
         "Domain name: x.ca\nDomain status:   available\n",
         {},
         N},
        {"not found inside a record", "Domain Name: X.IM\nThe domain X.IM was not found.\n", {}, N},
        {"no-match text", "No match for \"FREE.COM\".\r\n", {}, N},
        {"no-match line ending the answer", "% whois\n\ndomain \"x.se\" not found.\n", {}, N},
        {"server-specific phrase of another server", "x.nl is free\n", "whois.other.test", D},
        {"server-specific phrase of its server", "x.nl is free\n", "whois.domain-registry.nl", N},
        {"throttle notice naming a wait",
         "Please go away for 13 Seconds\r\n",
         {},
         D,
         "",
         "",
         "",
         "",
         13},
        {"wait on the line after the notice, fraction rounded up",
         "Error for \"x.co.uk\".\nthe WHOIS query quota for 192.0.2.1 has been exceeded\n"
         "and will be replenished in 0.141 seconds\n",
         {},
         D,
         "",
         "",
         "",
         "",
         1},
        {"wait in minutes",
         "Too many queries, try again in 2 minutes\n",
         {},
         D,
         "",
         "",
         "",
         "",
         120},
        {"throttle beside a no-match text stays doubtful",
         "%% Too many requests...\n%%\n%% No entries found in the Database.\n",
         {},
         D},
        {"throttle words in a record's disclaimer do not hide the record",
         "Domain Name: A.ORG\nRegistrar: R\n\nWHOIS LIMIT EXCEEDED applies to abusers\n",
         {},
         R,
         "R"},
        {"quota notice", "You have exceeded your quota of queries.\n", {}, D},
        {"refusal", "query_status: 440 Request Denied\n", {}, D},
        {"limit exceeded, any case", "whois limit exceeded\n", {}, D},
        {"unknown text", "Hello world\n", {}, D},
        {"empty answer", "", {}, D},
        {"reserved without a record: the reason goes to status",
         "Reserved by Registry\n",
         {},
         R,
         "",
         "",
         "Reserved by Registry"},
        {"reserved status in a record",
         "Domain: x.it\nStatus:             RESERVED\n",
         {},
         R,
         "",
         "",
         "RESERVED"},
        {"invalid name", "Domain: bad.de\nStatus: invalid\n", {}, D},
        {"registrar server must be a host",
         "Domain Name: A.CC\nRegistrar: R\nWhois Server: not defined\n",
         {},
         R,
         "R",
         ""},
        {"registrar server with a port",
         "Domain Name: A.COM\nWhois Server: 127.0.0.1:4343\n",
         {},
         R,
         "",
         "127.0.0.1:4343"},
        {"a footer offering names does not outweigh the record",
         "Domain Name: A.COM\nRegistrar: Big Registrar\nRegistry Expiry Date: 2030-01-01\n\n"
         ">>> Other names are available for registration at https://r.test <<<\n",
         {},
         R,
         "Big Registrar",
         "",
         "",
         "2030-01-01"},
        {"a free phrase in the registrant's name",
         "Domain Name: B.COM\nRegistrant: Nothing Found Ltd\nCreation Date: 2001-01-01\n",
         {},
         R},
        {"a free phrase in the organisation",
         "Domain Name: C.COM\nOrganisation: Domain Is Available For Lease\n"
         "Expiry Date: 2031-01-01\n",
         {},
         R,
         "",
         "",
         "",
         "2031-01-01"},
        {"a free phrase in a remark",
         "Domain Name: D.COM\nRemarks: the old page was not found: see r.test\n"
         "Registrar: R\n",
         {},
         R,
         "R"},
        {"no-match text beside a full record",
         "No match for \"E.COM\".\nDomain Name: E.COM\nRegistrar: R\nCreation Date: 2001\n",
         {},
         R,
         "R"},
        {"no-match text beside a record too thin to tell",
         "No match for \"F.COM\".\nDomain Name: F.COM\nRegistrar: R\n",
         {},
         D},
        {"a directory's referral is no verdict",
         "% IANA WHOIS server\n% This query returned 1 object\n\nrefer:        whois.dns.be\n\n"
         "domain:       BE\n\norganisation: DNS BE vzw/asbl\ncreated:      1988-08-05\n"
         "whois:        whois.dns.be\n",
         "whois.iana.org", D},
        {"a directory's record of the zone is no verdict",
         "% IANA WHOIS server\n\ndomain:       QQ\n\norganisation: Q Registry\n"
         "created:      1990-01-01\n",
         "whois.iana.org", D},
        {"DNS answer, registered", "DNS Lookup - Registered", {}, R},
        {"DNS answer, not registered", "DNS lookup - Not Registered", {}, N},
    };
    // Every case is judged with the same queried name, which differs from the names inside the
    // answers.
    for (const RuleCase& c : cases) {
        // SCOPED_TRACE labels any failure in this iteration with the case's description.
        SCOPED_TRACE(c.what);
        const WhoisVerdict v = DVerdictEngine::judge(c.answer, c.server, "x.example.be");
        // Outcomes are compared as names so a failure prints readable words, followed by the
        // engine's reason.
        EXPECT_EQ(outcomeName(v.outcome), std::string(outcomeName(c.outcome)))
            << v.reason.toStdString();
        EXPECT_EQ(v.registrar, c.registrar);
        EXPECT_EQ(v.whois_server, c.whoisServer);
        EXPECT_EQ(v.status, c.status);
        EXPECT_EQ(v.date_expire, c.dateExpire);
        EXPECT_EQ(v.retryAfterSeconds, c.retryAfter);
        // A doubtful verdict must always explain itself; the other outcomes may leave the reason
        // empty.
        if (v.outcome == D) {
            EXPECT_FALSE(v.reason.isEmpty());
        }
        // Only an answer containing "refer:" may yield a referral, and in this table that is the
        // directory answer pointing at whois.dns.be; all other cases must leave it empty.
        EXPECT_EQ(v.referral,
                  QByteArray(QByteArrayView(c.answer).contains("refer:") ? "whois.dns.be" : ""));
    }
}

// Answers of any bytes end in a verdict, never a crash.
TEST(VerdictEngineTest, AnyBytesGiveAVerdict) {
    // The smallest record the engine reads as registered, reused below inside noise.
    const QByteArray record = "Domain Name: A.COM\nRegistrar: R\n";
    // Every byte value 0 to 255 once; repeated 64 times it gives 16 KiB with no readable label.
    QByteArray allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes += static_cast<char>(i);
    const QList<std::tuple<const char*, QByteArray, WhoisVerdict::Outcome>> cases{
        {"NUL bytes inside a record", QByteArray("Domain Name:\0 A.COM\0\nRegistrar: R\0\n", 34),
         R},
        {"NUL bytes only", QByteArray(4096, '\0'), D},
        {"invalid UTF-8 around a record", "\xff\xfe\xc3(\n" + record + "\xed\xa0\x80\n", R},
        {"every byte value, repeated", allBytes.repeated(64), D},
        {"8 MiB without a line end", QByteArray(8 << 20, 'a'), D},
        {"a no-match text inside a 2 MiB line", "No match for " + QByteArray(2 << 20, 'x'), D},
        {"a million empty labels", QByteArray("Domain Name:\n").repeated(1 << 20), D},
        {"a record with 4 MiB of status lines", record + QByteArray("Status: s\n").repeated(400000),
         R},
        {"a throttle notice before 4 MiB of noise",
         "Please go away for 13 Seconds\n" + QByteArray("~\r").repeated(2 << 20), D},
    };
    for (const auto& [what, answer, outcome] : cases) {
        SCOPED_TRACE(what);
        // Only the answer is passed, so no server-specific phrase applies.
        const WhoisVerdict v = DVerdictEngine::judge(answer);
        EXPECT_EQ(outcomeName(v.outcome), std::string(outcomeName(outcome)))
            << v.reason.toStdString();
        // The reason must stay at most 256 characters even when the answer holds a 2 MiB line or 8
        // MiB without a line end.
        EXPECT_LE(v.reason.size(), 256);
    }
}
