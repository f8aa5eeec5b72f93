/*
 * Builds a set of dictionaries and groups on one database, then opens each of them on its named
 * table.
 */
#include "DDictionaries.h"

using namespace Qt::StringLiterals;

// Thesaurus, Alternatives, AcronymsGroups and NetSpeekGroups receive sibling members, which C++
// constructs in declaration order, not in this list's order.
DDictionaries::DDictionaries(DDatabase& db)
    : Dictionary(db),
      ThesaurusGroups(db),
      Thesaurus(db, Dictionary, ThesaurusGroups),
      AlternativesDictionary(db),
      AlternativesGroups(db),
      Alternatives(db, AlternativesDictionary, AlternativesGroups),
      Acronyms(db),
      AcronymsGroups(db, Acronyms),
      NetSpeek(db),
      NetSpeekGroups(db, NetSpeek),
      Phrases(db) {
    Dictionary.open(u"Dictionary"_s);
    ThesaurusGroups.open(u"ThesaurusGroups"_s);
    Thesaurus.open(u"Thesaurus"_s);
    AlternativesDictionary.open(u"AlternativesDictionary"_s);
    AlternativesGroups.open(u"AlternativesGroups"_s);
    Alternatives.open(u"Alternatives"_s);
    // Acronyms and NetSpeek each open two tables.
    Acronyms.open(u"Acronyms1Dict"_s, u"Acronyms2Dict"_s);
    AcronymsGroups.open(u"AcronymsGroups"_s);
    NetSpeek.open(u"NetSpeek1Dict"_s, u"NetSpeek2Dict"_s);
    NetSpeekGroups.open(u"NetSpeekGroups"_s);
    Phrases.open(u"Phrases"_s);
}
