#pragma once

#include "DPairDictionary.h"
#include "DPairLinks.h"
#include "DWordGroups.h"
#include "DWordTable.h"

class DDatabase;

// The dictionaries that feed name generation, opened (and their tables created) in this order.
struct DDictionaries {
    explicit DDictionaries(DDatabase& db);
    DDictionaries(const DDictionaries&) = delete;
    DDictionaries& operator=(const DDictionaries&) = delete;

    DWordTable Dictionary;
    DWordTable ThesaurusGroups;
    DWordGroups Thesaurus;
    DWordTable AlternativesDictionary;
    DWordTable AlternativesGroups;
    DWordGroups Alternatives;
    DPairDictionary Acronyms;
    DPairLinks AcronymsGroups;
    DPairDictionary NetSpeek;
    DPairLinks NetSpeekGroups;
    DWordTable Phrases;
};
