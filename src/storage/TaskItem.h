#pragma once

#include "storage/ProxySettings.h"

#include <QByteArray>
#include <QString>

#include <memory>

// check_flags bits: which checks are planned for an item and which are done.
enum TaskCheckFlag : quint32 {
    CHECK_DNS = 0x1,
    CHECK_WHOIS = 0x2,
    CHECK_GOOGLE = 0x4,
    CHECK_ALEXA = 0x8,
    CHECK_ALTAVISTA = 0x10,
    CHECK_ALLTHEWEB = 0x40,
    DONE_DNS = 0x80,
    DONE_GOOGLE = 0x100,
    DONE_ALEXA = 0x200,
    DONE_WHOIS = 0x400,
    DONE_ALTAVISTA = 0x800,
    DONE_ALLTHEWEB = 0x2000,
    DETAILS_AVAILABLE = 0x4000,
    DETAILS_FETCHED = 0x8000,
    DETAILS_REQUESTED = 0x10000,
    DOUBTFUL_MARK = 0x20000,
    // A "free" answer is being checked against the name's NS records.
    FREE_CONFIRMING = 0x40000,
    // What that check found: no such name (the verdict stands), name servers (Check again),
    // or nothing (DNS failed; the verdict stands unconfirmed).
    FREE_CONFIRMED = 0x80000,
    FREE_HAS_NS = 0x100000,
    FREE_NOT_CONFIRMED = 0x200000,
    // DNS first: the name waits for its zone's wildcard probe or for its own NS query before
    // the registry is asked.
    DNS_FIRST_ASKING = 0x400000,
    // That query found no such name; it stands as the DNS check of a later free answer.
    DNS_FIRST_NO_SUCH_NAME = 0x800000,
    // The name is yet to get its verdict in the lookup that runs.
    IN_LOOKUP = 0x1000000,
};

// All the marks of that check.
constexpr quint32 kFreeCheckMarks =
    FREE_CONFIRMING | FREE_CONFIRMED | FREE_HAS_NS | FREE_NOT_CONFIRMED;
// What the last check of a name found. Stored with the row (column outcome), so that a doubtful
// answer or a failed query reads back as such after a restart, a sort or a reload. A row without
// it (a file from before, or a name never checked) reads from is_registered and last_checked.
enum class TaskOutcome : qint32 {
    Unknown = 0,
    Registered = 1,
    NotRegistered = 2,
    // A free answer the name's NS query confirmed (NXDOMAIN).
    NotRegisteredConfirmed = 3,
    // An answer that decides nothing (throttled, refused, unknown, too thin); the reason says why.
    CheckAgain = 4,
    // No answer came (refused, timed out, proxy or DNS failure); the reason names server and error.
    Failed = 5,
};

// What the checks found out about a name. Kept apart from the item and made only when a
// result arrives, so that a list of a million fresh candidates stays small.
struct TaskItemResults {
    QByteArray registrar;
    QByteArray whois_server;
    QByteArray referal_url;
    QByteArray status;
    QByteArray date_update;
    QByteArray date_create;
    QByteArray date_expire;
    QByteArray rank_google;
    QByteArray rank_alexa;
    QByteArray rank_altavista;
    QByteArray rank_alltheweb;
    QByteArray raw_data;
    TaskOutcome outcome = TaskOutcome::Unknown;
    // Why the name is to be checked again, what failed, or a remark on the verdict.
    QByteArray outcome_reason;

    bool operator==(const TaskItemResults&) const = default;
};

// One candidate domain with the results of its checks. Narrow texts are 8-bit, wide texts
// UTF-16.
class TaskItem {
public:
    TaskItem() = default;
    TaskItem(const TaskItem& other) { *this = other; }
    TaskItem& operator=(const TaskItem& other);
    TaskItem(TaskItem&&) noexcept = default;
    TaskItem& operator=(TaskItem&&) noexcept = default;

    // Items live in a pool of equal blocks: no allocator header for each of a million items.
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size);
    // Containers that hold items by value build them in place.
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}

    qint32 id = -1;
    qint32 is_registered = 0;
    qint32 is_checked = 0;
    quint32 check_flags = 0;
    qint64 last_checked = 0;
    // The name's score as the manager worked it out (DNameScore, 0 to 100), -1 until then: a
    // lookup's start and a sort by score over millions of names need not score them again.
    mutable qint8 score = -1;
    QByteArray domain_name;
    QByteArray whois_server_src;
    QString gui_name;
    std::unique_ptr<ProxySettings> proxy;

    // results() never allocates; mutableResults() makes the results on first use.
    const TaskItemResults& results() const;
    TaskItemResults& mutableResults();
    bool hasResults() const { return m_results != nullptr; }
    void clearResults() { m_results.reset(); }

    // The name queries ask for and the name the list shows. They are always the stored
    // names, so an item keeps no copies of them: a million held items stay smaller.
    const QByteArray& query_name() const { return domain_name; }
    const QString& display_name() const { return gui_name; }
    // The name the table knows.
    const QByteArray& storedName() const { return domain_name; }

private:
    std::unique_ptr<TaskItemResults> m_results;
};
