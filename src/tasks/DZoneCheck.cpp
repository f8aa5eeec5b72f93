/*
 * Checks how a zone's server answers by querying two names under the zone, a long random label and
 * "nic", and classifying each reply. run builds the names and picks, through queryFor, an RDAP URL
 * or a WHOIS host for each. It then runs both queries on a DSocketsPool of its own, whose
 * CheckSink collects the final reports under a mutex, and polls until both reports are in or a
 * time limit passes. read turns each report, or its absence, into an Answer, and describe formats
 * an Answer as one line.
 */
#include "DZoneCheck.h"

#include "base/AnsiText.h"
#include "lookup/DRdapBootstrap.h"
#include "lookup/DRdapReader.h"
#include "lookup/DSocketsPool.h"
#include "lookup/DVerdictEngine.h"
#include "storage/WhoisServerTable.h"
#include "storage/ZoneTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// The lookup type that makes queryFor try RDAP first; with any other value only WHOIS is asked.
constexpr qint32 kLookUpRdap = 2;

// Keeps the final report of each task of the check's pool and gives each WHOIS server its
// prefix.
class CheckSink : public DSocketsPoolSink {
public:
    // The prefix table is fixed here and never changed, so QueryPrefixFor reads it without taking
    // the mutex.
    explicit CheckSink(QHash<QByteArray, QByteArray> prefixes) : m_prefixes(std::move(prefixes)) {}

    // Returns a copy taken under the lock, so run can count and scan it while reports are still
    // being appended.
    QList<QueryTask> finals() const {
        std::lock_guard lock(m_mutex);
        return m_finals;
    }

    // Only final reports are kept; progress reports and a null task are dropped.
    void OnTaskResponse(QueryTask* task) override {
        if (task && task->isFinal()) {
            std::lock_guard lock(m_mutex);
            m_finals.append(*task);
        }
    }
    // A server missing from the table gets an empty prefix.
    QByteArray QueryPrefixFor(const QByteArray& server) override {
        return m_prefixes.value(server);
    }

private:
    const QHash<QByteArray, QByteArray> m_prefixes;
    // Mutable so the const finals() can lock it.
    mutable std::mutex m_mutex;
    QList<QueryTask> m_finals;
};

QByteArray randomLabel() {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray label;
    // A letter first, so that no registry takes it for a number.
    label += kChars[QRandomGenerator::global()->bounded(26)];
    // Fills the label to 24 characters: the leading letter plus 23 drawn from letters and digits.
    while (label.size() < 24)
        label += kChars[QRandomGenerator::global()->bounded(36)];
    return label;
}

// Skips blank lines and lines starting with % or #, trims the first line left and cuts it to 120
// bytes; empty when no line qualifies. For example, "% note\n\n  Domain: x" gives "Domain: x".
QByteArray firstLine(const QByteArray& text) {
    for (const QByteArray& line : text.split('\n')) {
        const QByteArray t = line.trimmed();
        if (!t.isEmpty() && !t.startsWith('%') && !t.startsWith('#'))
            return t.left(120);
    }
    return {};
}

}  // namespace

DZoneCheck::DZoneCheck(const Zone& zone, const QString& fallbackServer, qint32 lookupType,
                       const QuerySettings& settings)
    : m_zone(zone), m_fallback(fallbackServer), m_lookupType(lookupType), m_settings(settings) {}

// The order of preference is the zone's own RDAP URL, then the bootstrap, then the zone's WHOIS
// server or the fallback. With a normalised base B, the name "nic.zone" becomes B +
// "domain/nic.zone".
int DZoneCheck::queryFor(const QByteArray& name, QByteArray& server) const {
    if (m_lookupType == kLookUpRdap) {
        const QByteArray base = ZoneTable::normalisedRdapUrl(m_zone.rdap_url).toUtf8();
        if (!base.isEmpty()) {
            server = base + "domain/" + name;
            return QUERY_RDAP;
        }
        // The bootstrap is optional; when it is unset or yields no URL, the name goes to WHOIS.
        if (m_bootstrap) {
            server = m_bootstrap->queryUrlFor(name);
            if (!server.isEmpty())
                return QUERY_RDAP;
        }
    }
    // A zone with no WHOIS server of its own uses the fallback given at construction.
    server = Ansi::fromWide(m_zone.whois_server.isEmpty() ? m_fallback : m_zone.whois_server);
    return QUERY_WHOIS;
}

QList<DZoneCheck::Answer> DZoneCheck::run() {
    // Lower-cased and given a leading dot, so "COM" and ".com" both become ".com".
    QByteArray zone = Ansi::fromWide(m_zone.name_zone).toLower();
    if (!zone.startsWith('.'))
        zone.prepend('.');
    const QByteArray random = (m_random.isEmpty() ? randomLabel() : m_random) + zone;
    // This order sets the order of the answers: the random name first, then "nic".
    const QList<QByteArray> names{random, "nic" + zone};

    // Prefixes are looked up only for WHOIS queries and only when a server table is set; a server
    // used for both names keeps a single entry.
    QHash<QByteArray, QByteArray> prefixes;
    QList<std::pair<int, QByteArray>> queries;
    for (const QByteArray& name : names) {
        QByteArray server;
        const int kind = queryFor(name, server);
        if (kind == QUERY_WHOIS && m_servers) {
            QByteArray prefix;
            m_servers->queryPrefixFor(server, prefix);
            prefixes.insert(server, prefix);
        }
        queries.append({kind, server});
    }

    CheckSink sink(prefixes);
    DSocketsPool pool(sink, 2, m_settings);
    pool.Stop();  // starts the worker with these settings
    // names[i] and queries[i] stay aligned, and that alignment is used again when the reports are
    // read.
    for (qsizetype i = 0; i < names.size(); ++i)
        pool.AddTask(nullptr, names[i], queries[i].second, nullptr, false, queries[i].first);
    pool.WakeWorker();
    QElapsedTimer clock;
    clock.start();
    // Each query ends by itself within the time-out; the margin covers a slow connect.
    const qint64 limit = (static_cast<qint64>(m_settings.timeoutSeconds) + 5) * 1000;
    // When an application exists, its events are served for up to 20 ms per turn while the thread
    // waits; without one, the loop only sleeps.
    while (sink.finals().size() < names.size() && clock.elapsed() < limit) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    // Reached whether or not both answers have come in.
    pool.StopAllWorkAndGetOut();

    // Reports are matched to names by name, not by arrival order; if a name has several final
    // reports, the last one wins.
    const QList<QueryTask> finals = sink.finals();
    QList<Answer> answers;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QueryTask* report = nullptr;
        for (const QueryTask& t : finals) {
            if (t.name == names[i])
                report = &t;
        }
        // A name without a report becomes a failed answer that keeps its planned kind and server.
        if (!report) {
            answers.append(read(names[i], queries[i].first, queries[i].second, TASK_FAILED, 0, {},
                                "no answer in time"));
            continue;
        }
        // The kind comes from the report, while the server is the one planned for the name.
        answers.append(read(names[i], report->kind, queries[i].second, report->status,
                            report->httpStatus, report->response, report->message));
    }
    return answers;
}

// Any status other than TASK_DONE is a failure, with the report's message or a default text. A
// finished RDAP reply is read from its HTTP status and body. A finished WHOIS reply is judged on
// its text together with the server asked.
DZoneCheck::Answer DZoneCheck::read(const QByteArray& name, int kind, const QByteArray& server,
                                    int status, int httpStatus, const QByteArray& response,
                                    const QByteArray& message) {
    Answer a;
    a.name = name;
    a.protocol = kind == QUERY_RDAP ? "RDAP" : "WHOIS";
    a.server = server;
    if (status != TASK_DONE) {
        a.outcome = Answer::Outcome::Failed;
        a.rule = message.isEmpty() ? QByteArray("the query failed") : message;
        return a;
    }
    if (kind == QUERY_RDAP) {
        const DRdapResult r = DRdapReader::Read(httpStatus, response);
        switch (r.verdict) {
            case DRdapResult::Verdict::Registered:
                a.outcome = Answer::Outcome::Registered;
                a.rule = "HTTP " + QByteArray::number(httpStatus) + ", a domain record";
                if (!r.registrar.isEmpty())
                    a.rule += " (registrar " + r.registrar + ")";
                break;
            case DRdapResult::Verdict::NotRegistered:
                a.outcome = Answer::Outcome::Free;
                a.rule = "HTTP " + QByteArray::number(httpStatus) + ", no such domain";
                break;
            case DRdapResult::Verdict::Doubtful:
                a.outcome = Answer::Outcome::CheckAgain;
                a.rule = r.reason;
                break;
        }
        return a;
    }
    const WhoisVerdict v = DVerdictEngine::judge(response, server);
    switch (v.outcome) {
        // For a registered WHOIS reply, the rule is the verdict's reason if there is one, else the
        // registrar, else the first meaningful line of the reply.
        case WhoisVerdict::Registered:
            a.outcome = Answer::Outcome::Registered;
            if (!v.reason.isEmpty())
                a.rule = v.reason;
            else if (!v.registrar.isEmpty())
                a.rule = "a record (registrar " + v.registrar + ")";
            else
                a.rule = "a record: " + firstLine(response);
            break;
        case WhoisVerdict::NotRegistered:
            a.outcome = Answer::Outcome::Free;
            a.rule = v.reason;
            break;
        case WhoisVerdict::Doubtful:
            a.outcome = Answer::Outcome::CheckAgain;
            a.rule = v.reason;
            break;
    }
    return a;
}

// Failed, and any value outside the enum, falls through to "failed".
QString DZoneCheck::outcomeText(Answer::Outcome outcome) {
    switch (outcome) {
        case Answer::Outcome::Free:
            return u"free"_s;
        case Answer::Outcome::Registered:
            return u"registered"_s;
        case Answer::Outcome::CheckAgain:
            return u"check again"_s;
        case Answer::Outcome::Failed:
            break;
    }
    return u"failed"_s;
}

// Produces, for example, "x.zone: free (RDAP B): HTTP 404, no such domain". The name and protocol
// are read as Latin-1, the server and rule as UTF-8.
QString DZoneCheck::describe(const Answer& answer) {
    // One line each: an error text may run over several.
    return u"%1: %2 (%3 %4): %5"_s.arg(
        QString::fromLatin1(answer.name), outcomeText(answer.outcome),
        QString::fromLatin1(answer.protocol), QString::fromUtf8(answer.server),
        QString::fromUtf8(answer.rule).simplified());
}
