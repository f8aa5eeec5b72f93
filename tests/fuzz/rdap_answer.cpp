// An RDAP server's answer: the first byte picks the HTTP status, the rest is the body (and,
// for the statuses that carry one, the Retry-After value).
#include "lookup/DRdapReader.h"

#include <cstdint>
#include <cstdlib>
#include <iterator>

#include <QTimeZone>

namespace {

constexpr int kStatuses[] = {200, 404, 429, 503, 0, 301, 400, 500};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const int status = kStatuses[data[0] % std::size(kStatuses)];
    const QByteArray body(reinterpret_cast<const char*>(data) + 1,
                          static_cast<qsizetype>(size - 1));
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
    const DRdapResult r = DRdapReader::Read(status, body, body, now);
    // Only a readable domain record is registered and only a 404 is free; a wait is bounded.
    if (r.verdict == DRdapResult::Verdict::Registered && status != 200)
        std::abort();
    if (r.verdict == DRdapResult::Verdict::NotRegistered && status != 404)
        std::abort();
    if (r.retryAfterSeconds < -1 || r.retryAfterSeconds > DRdapReader::kMaxRetryAfterSeconds)
        std::abort();
    // Every value is taken from the body, so none is longer than it.
    for (const QByteArray* field :
         {&r.registrar, &r.status, &r.dateCreate, &r.dateExpire, &r.dateUpdate, &r.detailsUrl})
        if (field->size() > body.size())
            std::abort();
    return 0;
}
