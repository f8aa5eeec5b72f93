/*
 * Holds the fixed word lists the verdict engine reads, as constexpr tables in an unnamed
 * namespace, and hands each out as a read-only span. kLabels maps field labels of record layouts
 * to a Field. kPhrases maps answer phrases to a Meaning, with a Match kind and, in two rows, a
 * server host name instead of nullptr. kFreeStatuses and kInvalidStatuses list status texts. A
 * compile-time check holds every phrase text to at least three bytes; apart from the Japanese
 * entries, every label, phrase and status is written in lower case.
 */
#include "WhoisPhrases.h"

#include <array>
#include <string>

namespace WhoisPhrases {

namespace {

using F = Field;

// Labels of the thin registries' short records and of the registries and registrars that
// answer with their own layouts: "Label: value", "Label:" with the value on the next line,
// "[Label]  value", and labels padded with spaces or dots before the colon.
constexpr std::array kLabels{
    Label{"domain name", F::DomainName},
    Label{"domain", F::DomainName},
    Label{"domainname", F::DomainName},
    Label{"domain_name", F::DomainName},
    Label{"domain-name", F::DomainName},
    Label{"complete domain name", F::DomainName},
    Label{"nombre de dominio", F::DomainName},
    Label{"dominio", F::DomainName},
    Label{"query", F::DomainName},
    Label{"ドメイン名", F::DomainName},

    Label{"registrar", F::Registrar},
    Label{"sponsoring registrar", F::Registrar},
    Label{"registrar name", F::Registrar},
    Label{"registrar_name", F::Registrar},
    Label{"registrar organization", F::Registrar},
    Label{"registration service provider", F::Registrar},
    Label{"registrado por", F::Registrar},
    Label{"authorized agency", F::Registrar},

    Label{"whois server", F::WhoisServer},
    Label{"registrar whois server", F::WhoisServer},
    Label{"registrar whois", F::WhoisServer},

    Label{"referral url", F::ReferralUrl},
    Label{"registrar url", F::ReferralUrl},

    Label{"name server", F::NameServer},
    Label{"name servers", F::NameServer},
    Label{"nameserver", F::NameServer},
    Label{"nameservers", F::NameServer},
    Label{"nserver", F::NameServer},
    Label{"nsset", F::NameServer},
    Label{"dns", F::NameServer},
    Label{"host name", F::NameServer},
    Label{"primary server", F::NameServer},
    Label{"servidor dns", F::NameServer},
    Label{"servidores de nombre", F::NameServer},
    Label{"dns_name", F::NameServer},
    Label{"primary ns", F::NameServer},
    Label{"secondary ns", F::NameServer},
    Label{"ネームサーバ", F::NameServer},

    Label{"status", F::Status},
    Label{"domain status", F::Status},
    Label{"registration status", F::Status},
    Label{"state", F::Status},
    Label{"estatus", F::Status},
    Label{"estado", F::Status},
    Label{"domain-status", F::Status},
    Label{"状態", F::Status},

    Label{"updated date", F::Updated},
    Label{"update date", F::Updated},
    Label{"domain last updated date", F::Updated},
    Label{"last updated on", F::Updated},
    Label{"last updated", F::Updated},
    Label{"last updated date", F::Updated},
    Label{"last update", F::Updated},
    Label{"last modified", F::Updated},
    Label{"last-update", F::Updated},
    Label{"modified", F::Updated},
    Label{"modification date", F::Updated},
    Label{"record last modified", F::Updated},
    Label{"changed", F::Updated},
    Label{"updated", F::Updated},
    Label{"ultima actualizacion", F::Updated},
    Label{"最終更新", F::Updated},

    Label{"creation date", F::Created},
    Label{"domain registration date", F::Created},
    Label{"created on", F::Created},
    Label{"created", F::Created},
    Label{"created date", F::Created},
    Label{"domain create date", F::Created},
    Label{"registered on", F::Created},
    Label{"registered", F::Created},
    Label{"registration date", F::Created},
    Label{"registration time", F::Created},
    Label{"record created", F::Created},
    Label{"fecha de creacion", F::Created},
    Label{"登録年月日", F::Created},

    Label{"expiration date", F::Expires},
    Label{"domain expiration date", F::Expires},
    Label{"registry expiry date", F::Expires},
    Label{"registrar registration expiration date", F::Expires},
    Label{"expiry date", F::Expires},
    Label{"expires on", F::Expires},
    Label{"expires", F::Expires},
    Label{"expiry", F::Expires},
    Label{"expire", F::Expires},
    Label{"expire date", F::Expires},
    Label{"expiration time", F::Expires},
    Label{"domain expires", F::Expires},
    Label{"record expires on", F::Expires},
    Label{"paid-till", F::Expires},
    Label{"renewal date", F::Expires},
    Label{"valid until", F::Expires},
    Label{"fecha de vencimiento", F::Expires},
    Label{"valid-date", F::Expires},
    Label{"validity", F::Expires},
    Label{"expired", F::Expires},
    Label{"record expired", F::Expires},
    Label{"date d'expiration", F::Expires},
    Label{"record will expire on", F::Expires},
    Label{"有効期限", F::Expires},

    Label{"registrant", F::Holder},
    Label{"registrant name", F::Holder},
    Label{"registrant organization", F::Holder},
    Label{"registrant contact", F::Holder},
    Label{"holder", F::Holder},
    Label{"holder-c", F::Holder},
    Label{"owner", F::Holder},
    Label{"org", F::Holder},
    Label{"organisation", F::Holder},
    Label{"organization", F::Holder},
    Label{"admin-c", F::Holder},
    Label{"tech-c", F::Holder},
    Label{"titular", F::Holder},
    Label{"organization name", F::Holder},
    Label{"administrative contact", F::Holder},
    Label{"technical contact", F::Holder},
    Label{"contacto administrativo", F::Holder},
    Label{"descr", F::Holder},
    Label{"admin contact name", F::Holder},
    Label{"tech contact name", F::Holder},
    Label{"登録者名", F::Holder},

    Label{"remarks", F::Remark},
    Label{"remark", F::Remark},
    Label{"notice", F::Remark},
    Label{"note", F::Remark},
    Label{"comment", F::Remark},
    Label{"disclaimer", F::Remark},
    Label{"terms of use", F::Remark},

    Label{"refer", F::Referral},
};

using M = Meaning;
// Short aliases so each kPhrases row names its Match kind in one word; Any is the kind of most
// rows.
constexpr Match Any = Match::Anywhere;
// Rows marked Line are mostly short or bare texts that also occur inside longer rows: "available"
// sits within the Reserved row "not available for registration", and "not found" within "domain
// not found".
constexpr Match Line = Match::WholeLine;
// Every End row begins with a space or with ": ", for example " is available." and ": no existe".
constexpr Match End = Match::AfterName;

// Phrases that decide a verdict. A throttling or refusal phrase outweighs a no-match phrase
// in the same answer (some servers append "No entries found" to their rate-limit notice).
constexpr std::array kPhrases{
    // No such name.
    Phrase{"no match for", M::Free, Any, nullptr},
    Phrase{"- no match", M::Free, Any, nullptr},
    Phrase{"no match", M::Free, Line, nullptr},
    Phrase{"% no match", M::Free, Line, nullptr},
    Phrase{"no match!!", M::Free, Line, nullptr},
    Phrase{"no match found", M::Free, Any, nullptr},
    Phrase{"nincs találat / no match", M::Free, Any, nullptr},
    Phrase{"not found", M::Free, Line, nullptr},
    Phrase{"not found.", M::Free, Line, nullptr},
    Phrase{"not found...", M::Free, Line, nullptr},
    Phrase{"not found:", M::Free, Any, nullptr},
    Phrase{"domain not found", M::Free, Any, nullptr},
    Phrase{"status: not found", M::Free, Any, nullptr},
    Phrase{"no entries found", M::Free, Any, nullptr},
    Phrase{"no entry found", M::Free, Any, nullptr},
    Phrase{"no data found", M::Free, Any, nullptr},
    Phrase{"no found", M::Free, Line, nullptr},
    Phrase{"no object found", M::Free, Any, nullptr},
    Phrase{"no objects found", M::Free, Any, nullptr},
    Phrase{"object_not_found", M::Free, Any, nullptr},
    Phrase{"object does not exist", M::Free, Any, nullptr},
    Phrase{"the queried object does not exist", M::Free, Any, nullptr},
    Phrase{"domain name does not exist", M::Free, Any, nullptr},
    Phrase{"no such domain", M::Free, Any, nullptr},
    Phrase{"nothing found", M::Free, Any, nullptr},
    Phrase{"no matching record", M::Free, Any, nullptr},
    Phrase{"no matching objects found", M::Free, Any, nullptr},
    Phrase{"no information was found matching", M::Free, Any, nullptr},
    Phrase{"no results were found", M::Free, Any, nullptr},
    Phrase{"we do not have an entry in our database", M::Free, Any, nullptr},
    Phrase{"is available for registration", M::Free, Any, nullptr},
    Phrase{"is available for purchase", M::Free, Any, nullptr},
    Phrase{"domain is available", M::Free, Any, nullptr},
    Phrase{"available", M::Free, Line, nullptr},
    Phrase{"has not been registered", M::Free, Any, nullptr},
    Phrase{"domain is not registered", M::Free, Any, nullptr},
    Phrase{"was not found", M::Free, Any, nullptr},
    Phrase{"not found in database", M::Free, Any, nullptr},
    Phrase{"is not available in our whois database", M::Free, Any, nullptr},
    Phrase{"domain name not known in", M::Free, Any, nullptr},
    Phrase{"key not found", M::Free, Line, nullptr},
    Phrase{" not found", M::Free, End, nullptr},
    Phrase{" not found.", M::Free, End, nullptr},
    Phrase{"no data was found", M::Free, Any, nullptr},
    Phrase{"no records matching", M::Free, Any, nullptr},
    Phrase{"no records found", M::Free, Any, nullptr},
    Phrase{"no domain records were found", M::Free, Any, nullptr},
    Phrase{"no matching domain name found", M::Free, Any, nullptr},
    Phrase{"no information available about domain name", M::Free, Any, nullptr},
    Phrase{"does not exist in database", M::Free, Any, nullptr},
    Phrase{"is not a registered", M::Free, Any, nullptr},
    Phrase{"domain name is not registered to", M::Free, Any, nullptr},
    Phrase{"query_status: 220 available", M::Free, Any, nullptr},
    Phrase{" is not registered.", M::Free, End, nullptr},
    Phrase{" not registred.", M::Free, End, nullptr},
    Phrase{" is available.", M::Free, End, nullptr},
    Phrase{" no match", M::Free, End, nullptr},
    Phrase{": no existe", M::Free, End, nullptr},
    Phrase{"there is no information available on the domain", M::Free, Any, nullptr},
    Phrase{"but this server does not have", M::Free, Any, "whois.iana.org"},
    Phrase{" is free", M::Free, Any, "whois.domain-registry.nl"},

    // Refused for now: rate limits, quotas, busy or broken servers.
    Phrase{"limit exceed", M::Throttled, Any, nullptr},
    Phrase{"exceeded your quota", M::Throttled, Any, nullptr},
    Phrase{"query quota", M::Throttled, Any, nullptr},
    Phrase{"go away for", M::Throttled, Any, nullptr},
    Phrase{"queries per hour", M::Throttled, Any, nullptr},
    Phrase{"maximum queries", M::Throttled, Any, nullptr},
    Phrase{"connection limit", M::Throttled, Any, nullptr},
    Phrase{"access control limit", M::Throttled, Any, nullptr},
    Phrase{"too many requests", M::Throttled, Any, nullptr},
    Phrase{"too many connections", M::Throttled, Any, nullptr},
    Phrase{"too many queries", M::Throttled, Any, nullptr},
    Phrase{"slow down", M::Throttled, Any, nullptr},
    Phrase{"try again later", M::Throttled, Any, nullptr},
    Phrase{"please wait a while and try again", M::Throttled, Any, nullptr},
    Phrase{"temporarily unavailable", M::Throttled, Any, nullptr},
    Phrase{"service unavailable", M::Throttled, Any, nullptr},
    Phrase{"server too busy", M::Throttled, Any, nullptr},
    Phrase{"database is currently down", M::Throttled, Any, nullptr},
    Phrase{"request denied", M::Throttled, Any, nullptr},
    Phrase{"request limit", M::Throttled, Any, nullptr},
    Phrase{"rate limit exceeded", M::Throttled, Any, nullptr},
    Phrase{"maximum query rate", M::Throttled, Any, nullptr},
    Phrase{"requests of this client are not permitted", M::Throttled, Any, nullptr},
    Phrase{"can't process your request", M::Throttled, Any, nullptr},
    Phrase{"whois-limit", M::Throttled, Any, nullptr},
    Phrase{"request per second", M::Throttled, Any, nullptr},
    Phrase{"requests per second", M::Throttled, Any, nullptr},
    Phrase{"excessive querying, grace period", M::Throttled, Any, nullptr},
    Phrase{"still in grace period", M::Throttled, Any, nullptr},
    Phrase{"ip address blocked", M::Throttled, Any, nullptr},
    Phrase{"access denied", M::Throttled, Any, nullptr},
    Phrase{"connection refused", M::Throttled, Any, nullptr},
    Phrase{"connection attempt failed", M::Throttled, Any, nullptr},
    Phrase{"could not be performed", M::Throttled, Any, nullptr},

    // Not a name this server answers for.
    Phrase{"invalid input", M::Invalid, Any, nullptr},
    Phrase{"contravenes", M::Invalid, Any, nullptr},
    Phrase{"non bijective", M::Invalid, Any, nullptr},
    Phrase{"does not have any records for that zone", M::Invalid, Any, nullptr},
    Phrase{"solo acepta consultas", M::Invalid, Any, nullptr},
    Phrase{"tld is not supported", M::Invalid, Any, nullptr},
    Phrase{"invalid domain name", M::Invalid, Any, nullptr},
    Phrase{"invalid query", M::Invalid, Line, nullptr},

    // Held by the registry: cannot be registered.
    Phrase{"reserved by", M::Reserved, Any, nullptr},
    Phrase{"name is reserved", M::Reserved, Any, nullptr},
    Phrase{"domain reserved", M::Reserved, Any, nullptr},
    Phrase{"in the reserved list", M::Reserved, Any, nullptr},
    Phrase{"registry reserved", M::Reserved, Any, nullptr},
    Phrase{"not available for registration", M::Reserved, Any, nullptr},
    Phrase{"not available or is reserved", M::Reserved, Any, nullptr},
    Phrase{"domain not available", M::Reserved, Line, nullptr},
    Phrase{"you requested is prohibited", M::Reserved, Any, nullptr},
    Phrase{"prohibited string", M::Reserved, Any, nullptr},
    Phrase{"cannot be registered", M::Reserved, Any, nullptr},
    Phrase{"can not be registered", M::Reserved, Any, nullptr},
    Phrase{"usage restrictions", M::Reserved, Any, nullptr},
    Phrase{"restricted from registration", M::Reserved, Any, nullptr},
    Phrase{"restricted domain name", M::Reserved, Any, nullptr},
    Phrase{"status: not allowed", M::Reserved, Any, nullptr},
    Phrase{"not available for second level registration", M::Reserved, Any, nullptr},
    Phrase{"restricted", M::Reserved, Line, nullptr},
    Phrase{"reserved", M::Reserved, Line, nullptr},
    Phrase{"status: reserved", M::Reserved, Any, nullptr},
};

// The engine looks for a phrase by its first and last three bytes.
constexpr bool phrasesLongEnough() {
    // Runs at compile time over every row of kPhrases; labels and the status lists are not checked
    // here.
    for (const Phrase& p : kPhrases) {
        // length counts bytes up to the terminating NUL, so a row such as "ok" (2 bytes) fails;
        // the shortest rows now, like "no found" and "reserved", have 8.
        if (std::char_traits<char>::length(p.text) < 3)
            return false;
    }
    // Reached only when no row was shorter than three bytes.
    return true;
}
// The static_assert evaluates the constexpr check while compiling, so a phrase too short for the
// first-and-last-three-bytes lookup stops the build with this message.
static_assert(phrasesLongEnough(), "every phrase has at least three bytes");

// The size 6 is written out: a seventh text fails to compile, while only five would leave the
// sixth element a null pointer inside the span that freeStatuses() returns. Three of these texts,
// "not found", "no object found" and "no match", are also Free rows of kPhrases.
constexpr std::array<const char*, 6> kFreeStatuses{
    "available", "free", "not found", "no object found", "no match", "not registered",
};

// Same fixed-size rule as kFreeStatuses, here with two texts; neither list is covered by
// phrasesLongEnough, so their lengths are not checked.
constexpr std::array<const char*, 2> kInvalidStatuses{
    "invalid",
    "this whois server does not have any records",
};

}  // namespace

// The span views the constexpr array in static storage, so it stays valid for the whole run and
// keeps the rows in table order; the const element type lets callers read rows but not change
// them.
std::span<const Label> labels() {
    return kLabels;
}

// Same kind of view over kPhrases, in the order written, so the no-match rows come before the
// throttling, invalid and reserved rows.
std::span<const Phrase> phrases() {
    return kPhrases;
}

// span<const char* const> makes both the pointers and the texts read-only; the view has six
// elements.
std::span<const char* const> freeStatuses() {
    return kFreeStatuses;
}

// A read-only view of the two invalid-status texts, in the order written.
std::span<const char* const> invalidStatuses() {
    return kInvalidStatuses;
}

}  // namespace WhoisPhrases
