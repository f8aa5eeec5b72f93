#pragma once

#include <QByteArrayView>

#include <span>

// The words WHOIS servers use, kept as data so that a new server's wording is one more row.
// Every text here is lower case; answers are compared without regard to ASCII case.
namespace WhoisPhrases {

// What a record label names.
enum class Field {
    DomainName,   // starts the record; its value is not kept
    Registrar,    // registrar
    WhoisServer,  // whois_server: the registrar's own WHOIS server
    ReferralUrl,  // referal_url
    NameServer,   // recognised, not kept
    Status,       // status, values joined by ", "
    Updated,      // date_update
    Created,      // date_create
    Expires,      // date_expire
    Holder,       // registrant or contact: recognised as part of a record, not kept
    Remark,       // a remark or notice: its words say nothing about the name
    Referral,     // "refer:": the server that holds the name's record (a registry's directory)
};

struct Label {
    const char* text;  // the label without its colon or brackets, lower case, single spaces
    Field field;
};

// What a phrase found in an answer says about the name. A phrase inside the value of a labelled
// field other than the domain name or its status ("Registrant: Nothing Found Ltd") is that
// field's text, not the answer's statement, and is not counted.
enum class Meaning {
    Free,       // the registry holds no such name
    Throttled,  // the server refused to answer now (rate limit, quota, busy, down)
    Invalid,    // the query was not a name this server can answer for
    Reserved,   // the name exists in the registry's lists and cannot be registered
};

// Where in a line a phrase must stand. Lines are compared lower case, with runs of blanks made
// one space and comment marks ('%', '#', '*', '>') at the start removed.
enum class Match {
    Anywhere,
    WholeLine,  // the line is exactly the phrase
    AfterName,  // the line is at most three words, one of them a dotted name, then the phrase
                // ("domain \"x.se\" not found.", "X.CO.CA is available.")
};

struct Phrase {
    const char* text;  // lower case, single spaces
    Meaning meaning;
    Match match;
    const char* server;  // only for answers of this server; nullptr for every server
};

std::span<const Label> labels();
std::span<const Phrase> phrases();

// Status values that say the name is free even though the answer is laid out as a record
// ("Status: free", "Domain status: available"); a status value is compared by its start.
std::span<const char* const> freeStatuses();
// Status values that say the query was no valid name ("Status: invalid").
std::span<const char* const> invalidStatuses();

}  // namespace WhoisPhrases
