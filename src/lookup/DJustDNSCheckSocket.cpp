#include "DJustDNSCheckSocket.h"

#include <QSocketNotifier>
#include <QTimer>
#include "base/LogCategories.h"

#include <ares.h>
#include <arpa/inet.h>
#include <netdb.h>

#include <mutex>

namespace {

struct QueryRef {
    DJustDNSCheckSocket* socket;
    quint64 query;
};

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
    static std::once_flag init;
    std::call_once(init, [] { ares_library_init(ARES_LIB_INIT_ALL); });
    m_aresTimer->setSingleShot(true);
    connect(m_aresTimer, &QTimer::timeout, this,
            [this] { process(ARES_SOCKET_BAD, ARES_SOCKET_BAD); });
}

DJustDNSCheckSocket::~DJustDNSCheckSocket() {
    m_destroying = true;
    if (m_channel)
        ares_destroy(m_channel);  // answers pending queries with ARES_EDESTRUCTION
    for (const Notifiers& n : std::as_const(m_notifiers)) {
        delete n.read;
        delete n.write;
    }
}

bool DJustDNSCheckSocket::ensureChannel() {
    if (m_channel)
        return true;
    ares_options options = {};
    int mask = ARES_OPT_SOCK_STATE_CB;
    options.sock_state_cb = &DJustDNSCheckSocket::onSocketState;
    options.sock_state_cb_data = this;
    const QByteArray& servers = settings().dnsServers;
    char lookups[] = "b";
    if (!servers.isEmpty()) {
        // Named servers are asked directly: no hosts file, no search domains.
        mask |= ARES_OPT_LOOKUPS | ARES_OPT_DOMAINS;
        options.lookups = lookups;
        options.domains = nullptr;
        options.ndomains = 0;
    }
    if (ares_init_options(&m_channel, &options, mask) != ARES_SUCCESS) {
        m_channel = nullptr;
        return false;
    }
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
    qCDebug(lcLookup, "Befor Resolve DNS");
    in_addr address{};
    if (inet_pton(AF_INET, task->name.constData(), &address) == 1) {
        answer(true);
        return 1;
    }
    if (!ensureChannel()) {
        answer(false);
        return 1;
    }
    // The answer may come at once (a hosts file entry), so the query is counted first.
    const quint64 query = ++m_query;
    ares_gethostbyname(m_channel, task->name.constData(), AF_INET,
                       &DJustDNSCheckSocket::onHostResult, new QueryRef{this, query});
    if (state() != SOCKET_IDLE)
        scheduleTimeout();
    return 1;
}

void DJustDNSCheckSocket::onHostResult(void* arg, int status, int /*timeouts*/,
                                       struct hostent* host) {
    QueryRef* ref = static_cast<QueryRef*>(arg);
    DJustDNSCheckSocket* self = ref->socket;
    const quint64 query = ref->query;
    delete ref;
    if (self->m_destroying || query != self->m_query || self->state() == SOCKET_IDLE)
        return;
    self->answer(status == ARES_SUCCESS && host != nullptr && host->h_addr_list != nullptr &&
                 host->h_addr_list[0] != nullptr);
}

void DJustDNSCheckSocket::answer(bool resolved) {
    ++m_query;  // a late answer to this query is ignored
    m_aresTimer->stop();
    m_buffer = resolved ? RegisteredText() : NotRegisteredText();
    ReportFinish();
    m_buffer.clear();
    SetState(SOCKET_IDLE);
}

void DJustDNSCheckSocket::OnTimeout() {
    // The resolver gave no answer in time: that is "not registered", as any resolver failure.
    if (state() == SOCKET_IDLE)
        return;
    answer(false);
    if (m_channel)
        ares_cancel(m_channel);
}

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
    m_aresTimer->start(static_cast<int>(tv.tv_sec * 1000 + (tv.tv_usec + 999) / 1000));
}
