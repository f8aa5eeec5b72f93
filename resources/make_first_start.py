#!/usr/bin/env python3
"""Builds the update files applied on a data folder's first start.

dctDictionary.upd from a word list (wamerican), dctThesaurus.upd and dctPhrases.upd from the
WordNet database files (wordnet-base); dctAcronyms.upd, dctNetSpeek.upd, dctAlternatives.upd and
Domain.upd from the project's own lists beside this script. The output is sorted and stable, so
the same inputs give the same files.
"""
import argparse
import os
import re
import sys

WORD = re.compile(r"^[a-z]{2,15}$")
PHRASE_WORD = re.compile(r"^[a-z]{1,15}$")
MAX_GROUP = 8
MAX_PHRASE_WORDS = 4


def write(path, header, rows):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as out:
        out.write(header + "\n")
        for row in rows:
            out.write(",".join(row) + "\n")
    os.replace(tmp, path)


def dictionary(words_file):
    words = set()
    with open(words_file, encoding="utf-8", errors="replace") as f:
        for line in f:
            w = line.strip()
            if WORD.match(w):
                words.add(w)
    return sorted(words)


def wordnet_synsets(wordnet_dir):
    """Yields the lemmas of every synset, in file order (noun, verb, adj, adv)."""
    for part in ("noun", "verb", "adj", "adv"):
        path = os.path.join(wordnet_dir, "data." + part)
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                if line.startswith("  "):
                    continue  # the licence text at the head of the file
                fields = line.split()
                if len(fields) < 6:
                    continue
                count = int(fields[3], 16)
                lemmas = []
                for i in range(count):
                    lemma = fields[4 + 2 * i].lower()
                    lemma = re.sub(r"\([a-z]+\)$", "", lemma)  # adjective markers
                    lemmas.append(lemma)
                yield lemmas


def thesaurus_and_phrases(wordnet_dir):
    groups, seen_groups, phrases = [], set(), set()
    for lemmas in wordnet_synsets(wordnet_dir):
        members = []
        for lemma in lemmas:
            if WORD.match(lemma) and lemma not in members:
                members.append(lemma)
            parts = lemma.split("_")
            if 2 <= len(parts) <= MAX_PHRASE_WORDS and all(PHRASE_WORD.match(p) for p in parts):
                phrases.add(" ".join(parts))
        members = members[:MAX_GROUP]
        key = tuple(sorted(members))
        if len(members) >= 2 and key not in seen_groups:
            seen_groups.add(key)
            groups.append(members)
    return groups, sorted(phrases)


def own_list(path, columns):
    rows = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = [x.strip() for x in line.split(",")]
            if (columns and len(fields) != columns) or any(not x for x in fields):
                sys.exit("%s:%d: malformed line" % (path, number))
            rows.append(fields)
    return rows


def zone_list(path):
    """zones.txt: zone, WHOIS server, minimum length, colour and, where the registry documents
    one, an RDAP base URL (the only field that may be empty)."""
    rows = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = [x.strip() for x in line.split(",")]
            if len(fields) == 4:
                fields.append("")
            if len(fields) != 5 or any(not x for x in fields[:4]):
                sys.exit("%s:%d: malformed line" % (path, number))
            rows.append(fields)
    return rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--words", required=True)
    ap.add_argument("--wordnet", required=True)
    ap.add_argument("--lists", required=True, help="folder of the project's own lists")
    ap.add_argument("--out", required=True)
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)

    write(os.path.join(a.out, "dctDictionary.upd"), "op,word",
          (["+", w] for w in dictionary(a.words)))
    groups, phrases = thesaurus_and_phrases(a.wordnet)
    write(os.path.join(a.out, "dctThesaurus.upd"), "op,words", (["+"] + g for g in groups))
    write(os.path.join(a.out, "dctPhrases.upd"), "op,phrase", (["+", p] for p in phrases))
    write(os.path.join(a.out, "dctAcronyms.upd"), "op,short,long",
          (["+"] + r for r in own_list(os.path.join(a.lists, "acronyms.txt"), 2)))
    write(os.path.join(a.out, "dctNetSpeek.upd"), "op,netspeak,word",
          (["+"] + r for r in own_list(os.path.join(a.lists, "netspeak.txt"), 2)))
    write(os.path.join(a.out, "dctAlternatives.upd"), "op,words",
          (["+"] + r for r in own_list(os.path.join(a.lists, "alternatives.txt"), 0)))
    write(os.path.join(a.out, "Domain.upd"), "op,zone,whois_server,min_length,colour,rdap_url",
          (["+"] + r for r in zone_list(os.path.join(a.lists, "zones.txt"))))


if __name__ == "__main__":
    main()
