/*
 * Checks whether a name is registered by asking DNS through the c-ares resolver, driven from the
 * Qt event loop. WhoIs sends an NS query, and the static onQueryResult ends the task with answer
 * or fail, or asks once more for the SOA. c-ares names the descriptors to watch through
 * onSocketState; their notifiers and the single-shot m_aresTimer both feed process, which lets
 * c-ares work and then resets the timer. m_query numbers each query, so an answer that arrives
 * after the task ended or after a newer query began is ignored.
 */
#include "DJustDNSCheckSocket.h"

#include <QSocketNotifier>
#include <QTimer>
#include "base/LogCategories.h"

#include <ares.h>
#include <arpa/inet.h>

#include <mutex>

namespace {

// Deleted in onQueryResult; its query number lets an answer that comes after the socket has moved
// on be recognised.
struct QueryRef {
    DJustDNSCheckSocket* socket;
    quint64 query;
};

constexpr int kClassIn = 1;
constexpr int kTypeNs = 2;
constexpr int kTypeSoa = 6;
// A DNS header is 12 bytes, and the flags read in onQueryResult sit in bytes 2 and 3, so a shorter
// reply is not read.
constexpr int kHeaderSize = 12;

constexpr int kRcodeNoError = 0;
constexpr int kRcodeFormErr = 1;
constexpr int kRcodeServFail = 2;
constexpr int kRcodeNxDomain = 3;
constexpr int kRcodeNotImp = 4;
constexpr int kRcodeRefused = 5;

// NOERROR and NXDOMAIN never get here because onQueryResult decides them itself; an unlisted code
// such as 9 gives "answer code 9".
QByteArray rcodeText(int rcode) {
    switch (rcode) {
        case kRcodeFormErr:
            return "the server did not understand the query (FORMERR)";
        case kRcodeServFail:
            return "server failure (SERVFAIL)";
        case kRcodeNotImp:
            return "the server does not answer this query (NOTIMP)";
        case kRcodeRefused:
            return "the server refused the query (REFUSED)";
        default:
            return "answer code " + QByteArray::number(rcode);
    }
}

}  // namespace

const QByteArray& DJustDNSCheckSocket::RegisteredText() {
    static const QByteArray text("DNS Lookup - Registered");
    return text;
}

const QByteArray& DJustDNSCheckSocket::NotRegisteredText() {
    static const QByteArray text("DNS lookup - Not Registered");
    return text;
}

DJustDNSCheckSocket::DJustDNSCheckSocket(DQuerySocketHost* host, const QuerySettings& settings,
                                         QObject* parent)
    : DWhoIsSocket(QUERY_DNS, host, settings, parent), m_aresTimer(new QTimer(this)) {
    // c-ares must be initialised once per process, and call_once ensures this even when sockets
    // are made on several threads.
    static std::once_flag init;
    std::call_once(init, [] { ares_library_init(ARES_LIB_INIT_ALL); });
    m_aresTimer->setSingleShot(true);
    connect(m_aresTimer, &QTimer::timeout, this,
            [this] { process(ARES_SOCKET_BAD, ARES_SOCKET_BAD); });
}

DJustDNSCheckSocket::~DJustDNSCheckSocket() {
    // Set first: ares_destroy calls onQueryResult for pending queries, and the flag makes those
    // calls return before anything is reported from a half-destroyed socket.
    m_destroying = true;
    if (m_channel)
        ares_destroy(m_channel);  // answers pending queries with ARES_EDESTRUCTION
    for (const Notifiers& n : std::as_const(m_notifiers)) {
        delete n.read;
        delete n.write;
    }
}

// The channel is created on the first query and kept for later tasks; if creation fails it stays
// null, so the next task tries again.
bool DJustDNSCheckSocket::ensureChannel() {
    if (m_channel)
        return true;
    ares_options options = {};
    options.sock_state_cb = &DJustDNSCheckSocket::onSocketState;
    options.sock_state_cb_data = this;
    // Server errors (SERVFAIL, REFUSED, ...) come back with their reply, so that they can be
    // told apart and asked again for the SOA.
    options.flags = ARES_FLAG_NOCHECKRESP;
    if (ares_init_options(&m_channel, &options, ARES_OPT_SOCK_STATE_CB | ARES_OPT_FLAGS) !=
        ARES_SUCCESS) {
        m_channel = nullptr;
        return false;
    }
    const QByteArray& servers = settings().dnsServers;
    // An empty setting keeps the system's servers; a list that cannot be parsed is only logged,
    // and the channel is still used.
    if (!servers.isEmpty() &&
        ares_set_servers_ports_csv(m_channel, servers.constData()) != ARES_SUCCESS) {
        qCWarning(lcLookup, "Options\\DnsServers is not a list of addresses: %s",
                  servers.constData());
    }
    return true;
}

int DJustDNSCheckSocket::WhoIs(QueryTask* task) {
    SetState(SOCKET_STARTING);
    ReportProgress("Resolving DNS");
    in_addr address{};
    // A dotted IPv4 literal counts as registered without any DNS traffic; every path returns 1 and
    // reports through answer or fail.
    if (inet_pton(AF_INET, task->name.constData(), &address) == 1) {
        answer(true);
        return 1;
    }
    if (!ensureChannel()) {
        fail("the resolver could not be started");
        return 1;
    }
    ask(kTypeNs);
    return 1;
}

void DJustDNSCheckSocket::ask(int type) {
    m_type = type;
    // The answer may come at once (a cached failure), so the query is counted first.
    const quint64 query = ++m_query;
    ares_query(m_channel, task()->name.constData(), kClassIn, type,
               &DJustDNSCheckSocket::onQueryResult, new QueryRef{this, query});
    // If the answer already came inside ares_query, the task is idle and m_query has moved on, so
    // no time-out is started for a finished task.
    if (state() != SOCKET_IDLE && m_query == query)
        scheduleTimeout();
}

void DJustDNSCheckSocket::onQueryResult(void* arg, int status, int /*timeouts*/,
                                        unsigned char* answer, int length) {
    QueryRef* ref = static_cast<QueryRef*>(arg);
    DJustDNSCheckSocket* self = ref->socket;
    const quint64 query = ref->query;
    delete ref;
    // The reference is freed before this check, so dropping the answer here leaks nothing.
    if (self->m_destroying || query != self->m_query || self->state() == SOCKET_IDLE)
        return;
    // The resolver hands over the reply for "no error" and "no such name" (as ARES_SUCCESS,
    // ARES_ENODATA or ARES_ENOTFOUND); its response code is what decides.
    int rcode = -1;
    // A reply counts only if it is a response (top bit of byte 2 set); the low four bits of byte 3
    // are then the response code. For example, byte 3 = 0x83 gives 3, NXDOMAIN, which means not
    // registered. Without such a reply, the four server-error statuses map to their codes, and
    // anything else leaves -1.
    if (answer != nullptr && length >= kHeaderSize && (answer[2] & 0x80) != 0)
        rcode = answer[3] & 0x0F;
    else if (status == ARES_ESERVFAIL)
        rcode = kRcodeServFail;
    else if (status == ARES_EREFUSED)
        rcode = kRcodeRefused;
    else if (status == ARES_ENOTIMP)
        rcode = kRcodeNotImp;
    else if (status == ARES_EFORMERR)
        rcode = kRcodeFormErr;
    if (rcode == kRcodeNoError) {
        // Records, or none of this type: either way the name exists.
        self->answer(true);
        return;
    }
    if (rcode == kRcodeNxDomain) {
        self->answer(false);
        return;
    }
    // SERVFAIL to the NS question sends an SOA question; since m_type is then SOA, a second
    // SERVFAIL ends in "server failure (SERVFAIL)".
    if (rcode >= 0) {
        // Some servers refuse or fail NS questions they would answer for SOA.
        if (self->m_type == kTypeNs) {
            self->ask(kTypeSoa);
            return;
        }
        self->fail(rcodeText(rcode));
        return;
    }
    if (status == ARES_ETIMEOUT)
        self->fail("no answer in time");
    else
        self->fail(ares_strerror(status));
}

// Moving m_query on makes any later callback for this query a no-op; m_buffer holds the verdict
// only while ReportFinish runs.
void DJustDNSCheckSocket::answer(bool resolved) {
    ++m_query;  // a late answer to this query is ignored
    m_aresTimer->stop();
    m_buffer = resolved ? RegisteredText() : NotRegisteredText();
    ReportFinish();
    m_buffer.clear();
    SetState(SOCKET_IDLE);
}

void DJustDNSCheckSocket::fail(const QByteArray& reason) {
    ++m_query;
    m_aresTimer->stop();
    m_buffer.clear();
    ReportFailure("DNS lookup failed: " + reason);
    SetState(SOCKET_IDLE);
}

// fail runs before ares_cancel, so the callback c-ares makes for the cancelled query finds the
// socket idle with the number moved on, and it is ignored.
void DJustDNSCheckSocket::OnTimeout() {
    // The resolver gave no answer in time: the name stays unchecked.
    if (state() == SOCKET_IDLE)
        return;
    fail("no answer in time");
    if (m_channel)
        ares_cancel(m_channel);
}

// A notifier is made the first time its direction is wanted and is afterwards only enabled or
// disabled; operator[] adds an empty entry for a descriptor not seen before.
void DJustDNSCheckSocket::onSocketState(void* data, int fd, int readable, int writable) {
    auto* self = static_cast<DJustDNSCheckSocket*>(data);
    Notifiers& n = self->m_notifiers[fd];
    auto make = [self, fd](QSocketNotifier::Type type) {
        auto* notifier = new QSocketNotifier(fd, type, self);
        QObject::connect(notifier, &QSocketNotifier::activated, self, [self, fd, type] {
            if (type == QSocketNotifier::Read)
                self->process(fd, ARES_SOCKET_BAD);
            else
                self->process(ARES_SOCKET_BAD, fd);
        });
        return notifier;
    };
    if (!readable && !writable) {
        // The resolver closes this descriptor next; we may be inside one of its notifiers.
        for (QSocketNotifier* s : {n.read, n.write}) {
            if (s) {
                s->setEnabled(false);
                s->deleteLater();
            }
        }
        self->m_notifiers.remove(fd);
        return;
    }
    if (readable && !n.read)
        n.read = make(QSocketNotifier::Read);
    if (n.read)
        n.read->setEnabled(readable != 0);
    if (writable && !n.write)
        n.write = make(QSocketNotifier::Write);
    if (n.write)
        n.write->setEnabled(writable != 0);
}

// ARES_SOCKET_BAD marks a direction that is not ready, and the timer passes it for both. The timer
// is reset after each step because c-ares may have sent, retried or finished queries.
void DJustDNSCheckSocket::process(int readFd, int writeFd) {
    if (!m_channel)
        return;
    ares_process_fd(m_channel, readFd, writeFd);
    scheduleTimeout();
}

void DJustDNSCheckSocket::scheduleTimeout() {
    if (!m_channel)
        return;
    timeval tv{};
    if (ares_timeout(m_channel, nullptr, &tv) == nullptr) {
        m_aresTimer->stop();
        return;
    }
    // Rounded up so the timer never fires before c-ares is due: 1 s and 200 µs give 1000 + 1 =
    // 1001 ms.
    m_aresTimer->start(static_cast<int>(tv.tv_sec * 1000 + (tv.tv_usec + 999) / 1000));
}
