/*
 * Tests DRdapReader and DRdapBootstrap without any network. Read takes an HTTP status, a body, a
 * raw Retry-After value and a clock, and returns a DRdapResult holding a verdict, record fields, a
 * reason and a wait in seconds. Case tables pin down the verdict for each status and body shape,
 * the bounds of Retry-After parsing, and which link becomes the details URL. Malformed and random
 * bytes must still give a verdict. The bootstrap tests cover built-in snapshot lookups,
 * longest-suffix matching, the preference for https, and that an invalid load leaves the current
 * table unchanged.
 */
#include "lookup/DRdapBootstrap.h"
#include "lookup/DRdapReader.h"
#include "support/QtPrinters.h"
#include "support/RdapFixtureServer.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QRandomGenerator>
#include <QTimeZone>

using Verdict = DRdapResult::Verdict;

namespace {

// A fixed clock so date-form Retry-After values convert to the same number of seconds on every
// run.
const QDateTime kNow = QDateTime(QDate(2026, 12, 16), QTime(12, 0, 0), Qt::UTC);

}  // namespace

TEST(RdapReaderTest, ARegistryRecordGivesRegistrarStatusDatesAndTheRegistrarsRecord) {
    const QByteArray record =
        RdapFixtureServer::registryRecord("https://rdap.markmonitor.com/rdap/domain/GOOGLE.COM");
    ASSERT_FALSE(record.isEmpty());
    // An empty Retry-After; the record itself carries no wait, hence -1 below.
    const DRdapResult r = DRdapReader::Read(200, record, {}, kNow);
    EXPECT_EQ(r.verdict, Verdict::Registered);
    EXPECT_EQ(r.registrar, "MarkMonitor Inc.");
    EXPECT_EQ(r.status,
              "client delete prohibited, client transfer prohibited, client update prohibited, "
              "server delete prohibited, server transfer prohibited, server update prohibited");
    EXPECT_EQ(r.dateCreate, "1997-09-15T04:00:00Z");
    EXPECT_EQ(r.dateExpire, "2028-09-14T04:00:00Z");
    // "last update of RDAP database" is not a change of the domain.
    EXPECT_EQ(r.dateUpdate, "");
    // The domain's related link, not its self link.
    EXPECT_EQ(r.detailsUrl, "https://rdap.markmonitor.com/rdap/domain/GOOGLE.COM");
    EXPECT_EQ(r.retryAfterSeconds, -1);
}

TEST(RdapReaderTest, VerdictsByStatusAndBody) {
    const QByteArray minimal = R"({"objectClassName":"domain","ldhName":"a.com"})";
    struct Case {
        const char* what;
        int status;
        QByteArray body;
        QByteArray retryAfter;
        Verdict verdict;
        int retryAfterSeconds;
    };
    // The date case names a moment 90 s after kNow and so yields 90. The size is judged even for a
    // 404, and an oversized one is Doubtful rather than NotRegistered.
    const Case cases[] = {
        {"not found", 404, R"({"errorCode":404})", {}, Verdict::NotRegistered, -1},
        {"not found, empty body", 404, {}, {}, Verdict::NotRegistered, -1},
        {"a domain record", 200, minimal, {}, Verdict::Registered, -1},
        {"no class name but a name", 200, R"({"ldhName":"a.com"})", {}, Verdict::Registered, -1},
        {"throttled", 429, {}, "17", Verdict::Doubtful, 17},
        {"throttled without a wait", 429, {}, {}, Verdict::Doubtful, -1},
        {"unavailable until a date",
         503,
         {},
         "Wed, 16 Dec 2026 12:01:30 GMT",
         Verdict::Doubtful,
         90},
        {"server error", 500, minimal, {}, Verdict::Doubtful, -1},
        {"no answer in time", 0, {}, {}, Verdict::Doubtful, -1},
        {"bad request", 400, {}, {}, Verdict::Doubtful, -1},
        {"forbidden", 403, {}, {}, Verdict::Doubtful, -1},
        {"not JSON", 200, "<html>busy</html>", {}, Verdict::Doubtful, -1},
        {"empty 200", 200, {}, {}, Verdict::Doubtful, -1},
        {"a JSON array", 200, "[1,2]", {}, Verdict::Doubtful, -1},
        {"an error object",
         200,
         R"({"errorCode":429,"title":"slow down"})",
         {},
         Verdict::Doubtful,
         -1},
        {"another object class",
         200,
         R"({"objectClassName":"entity","handle":"292"})",
         {},
         Verdict::Doubtful,
         -1},
        {"too large",
         200,
         minimal + QByteArray(DRdapReader::kMaxBodyBytes, ' '),
         {},
         Verdict::Doubtful,
         -1},
        {"too large even for a 404",
         404,
         QByteArray(DRdapReader::kMaxBodyBytes + 1, ' '),
         {},
         Verdict::Doubtful,
         -1},
    };
    for (const Case& c : cases) {
        const DRdapResult r = DRdapReader::Read(c.status, c.body, c.retryAfter, kNow);
        EXPECT_EQ(r.verdict, c.verdict) << c.what;
        EXPECT_EQ(r.retryAfterSeconds, c.retryAfterSeconds) << c.what;
        // A reason is given exactly when the verdict is Doubtful, and is empty for a clear answer
        // either way.
        EXPECT_EQ(r.reason.isEmpty(), c.verdict != Verdict::Doubtful) << c.what;
    }
}

TEST(RdapReaderTest, RetryAfterIsSecondsOrADateWithinBounds) {
    const struct {
        QByteArray value;
        int seconds;
    } cases[] = {
        {"120", 120},
        {" 7 ", 7},
        {"-5", 0},
        {"99999999999", DRdapReader::kMaxRetryAfterSeconds},
        {"Wed, 16 Dec 2026 12:00:30 GMT", 30},
        {"Wed, 16 Dec 2026 11:00:00 GMT", 0},  // already past
        {"soon", -1},
        {"", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DRdapReader::RetryAfterSeconds(c.value, kNow), c.seconds) << c.value.constData();
}

TEST(RdapReaderTest, TheRegistrarsLinkIsTakenOnlyWhenItLeadsToADomainRecord) {
    // Only detailsUrl is compared; the lambda hides the rest of the result.
    auto read = [](const char* json) { return DRdapReader::Read(200, json, {}, kNow).detailsUrl; };
    // The registrar entity's own link, when the domain names no related record.
    EXPECT_EQ(read(R"({"objectClassName":"domain","entities":[{"roles":["technical"],
        "links":[{"rel":"self","href":"https://tech.example/domain/a.com"}]},
        {"roles":["registrar"],"links":[{"rel":"self","href":"https://r.example/domain/a.com",
        "type":"application/rdap+json"}]}]})"),
              "https://r.example/domain/a.com");
    // Web pages, entity records and other schemes are not domain records.
    EXPECT_EQ(read(R"({"objectClassName":"domain","links":[
        {"rel":"related","href":"https://r.example/domain/a.com","type":"text/html"},
        {"rel":"related","href":"https://r.example/entity/292"},
        {"rel":"related","href":"ftp://r.example/domain/a.com"},
        {"rel":"self","href":"https://registry.example/domain/a.com"}]})"),
              "");
}

// Malformed, deeply nested and random inputs must not stop Read from returning. A 404 is
// NotRegistered and a 429 is Doubtful whatever the body.
TEST(RdapReaderTest, AnyBytesGiveAVerdict) {
    const QByteArray oddShapes =
        R"({"objectClassName":"domain","entities":[{"roles":"registrar","vcardArray":["vcard",7]},
            {"roles":["registrar"],"vcardArray":["vcard",[["fn"],["fn",{},"text",5]]]}],
            "events":[7,{"eventAction":3},{"eventAction":"registration","eventDate":[]}],
            "status":[null,{},"ok"],"links":{"rel":"related"}})";
    QList<QByteArray> inputs = {
        oddShapes,
        QByteArray("\0\0\0", 3),
        "\xff\xfe\xfd{\"objectClassName\":\"domain\"",
        QByteArray(100000, '[') + QByteArray(100000, ']'),
    };
    // A fixed seed makes the 200 random inputs the same on every run.
    QRandomGenerator random(8);
    for (int i = 0; i < 200; ++i) {
        QByteArray bytes(static_cast<qsizetype>(random.bounded(1, 400)), '\0');
        for (char& c : bytes)
            c = static_cast<char>(random.bounded(256));
        inputs.append(bytes);
    }
    for (const QByteArray& input : inputs) {
        for (int status : {200, 404, 429}) {
            // The input also serves as the Retry-After value, so the header parser sees the same
            // bytes. A 200 has no expected verdict here; it only has to return.
            const DRdapResult r = DRdapReader::Read(status, input, input, kNow);
            if (status == 404) {
                EXPECT_EQ(r.verdict, Verdict::NotRegistered);
            } else if (status == 429) {
                EXPECT_EQ(r.verdict, Verdict::Doubtful);
            }
        }
    }
    // Wrongly typed fields are skipped rather than fatal: the record is still Registered, and only
    // the string "ok" survives from the status array.
    const DRdapResult odd = DRdapReader::Read(200, oddShapes, {}, kNow);
    EXPECT_EQ(odd.verdict, Verdict::Registered);
    EXPECT_EQ(odd.status, "ok");
}

TEST(RdapBootstrapTest, TheBuiltInSnapshotKnowsTheBigZones) {
    // The default constructor uses the built-in snapshot, with no directory and no copy.
    DRdapBootstrap bootstrap;
    EXPECT_EQ(bootstrap.baseFor("example.com"), "https://rdap.verisign.com/com/v1/");
    // Letter case and a trailing dot in the name do not change the match.
    EXPECT_EQ(bootstrap.baseFor("Example.ORG."), "https://rdap.publicinterestregistry.org/rdap/");
    EXPECT_EQ(bootstrap.queryUrlFor("Example.Com"),
              "https://rdap.verisign.com/com/v1/domain/example.com");
    // Zones without an RDAP service, and names without a zone.
    EXPECT_EQ(bootstrap.baseFor("example.nozone"), "");
    // A bare zone label has no domain part and gets no base.
    EXPECT_EQ(bootstrap.baseFor("com"), "");
    EXPECT_FALSE(bootstrap.publication().isEmpty());
}

TEST(RdapBootstrapTest, LongestMatchHttpsFirstAndOnlyBootstrapFilesLoad) {
    DRdapBootstrap bootstrap;
    ASSERT_TRUE(bootstrap.load(R"({"services":[
        [["uk"],["https://uk.example/rdap"]],
        [["co.uk","CO.UK."],["http://plain.example/","https://secure.example/"]],
        [["x"],["ftp://x.example/"]]]})"));
    // "co.uk" wins over "uk" as the longer match, and of its two URLs the https one is chosen.
    EXPECT_EQ(bootstrap.baseFor("a.co.uk"), "https://secure.example/");
    // The base without a trailing slash comes back with one appended.
    EXPECT_EQ(bootstrap.baseFor("a.b.uk"), "https://uk.example/rdap/");
    // A service with only a non-HTTP URL yields no base.
    EXPECT_EQ(bootstrap.baseFor("a.x"), "");
    EXPECT_EQ(bootstrap.baseFor("a.com"), "");  // the old table is gone

    for (const QByteArray& bad :
         {QByteArray("not json"), QByteArray("[]"), QByteArray(R"({"services":{}})"),
          QByteArray(R"({"services":[[["com"]]]})")})
        EXPECT_FALSE(bootstrap.load(bad)) << bad.constData();
    // Each failed load kept the table from the last successful one.
    EXPECT_EQ(bootstrap.baseFor("a.co.uk"), "https://secure.example/");
}
