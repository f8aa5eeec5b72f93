"""An independent model of name generation, written from the algorithms alone.

Given the task builder settings, the zone list, the two display options and a database holding
the dictionary tables, it returns the ordered list of (stored name, display text) pairs that a
generation run hands to the active task manager, and the count the run returns. Dictionary
lookups are issued to the database with plain statements, so rows come back in the order the
database returns them, as the generator sees them.
"""

import re
import sqlite3
import unicodedata

import idna

# Alternative kinds.
ALT_ACRONYMS = 1
ALT_THESAURUS = 2
ALT_NETSPEAK = 4
ALT_POPULAR = 8
ALT_GROUP_REF = 16
ALT_WILDCARD = 32

UNLIMITED = 0xFFFFFFFF

START, MIDDLE, END = "start", "middle", "end"
SLOTS = {
    0: {START},
    1: {MIDDLE},
    2: {END},
    3: {START, MIDDLE, END},
    4: {START, MIDDLE},
    5: {MIDDLE, END},
    6: {START, END},
}

DEFAULTS = dict(
    DomainsList="",
    WordsList="",
    PatternsList="",
    Groups=[],  # (words, position, optional)
    MaxWordsAlternatives=3,
    UseAllWords=1,
    UsePhraseDictionary=1,
    Hyphens=2,
    MaxWords=2,
    MaxResults=100,
    MaxLength=60,
    AllResults=0,
    Acronyms=0,
    Thesaurus=0,
    NetSpeakWords=0,
    PopularAlternatives=0,
)

_OMIT = object()


def lower(text):
    """Lower case character by character, as the platform's lower-casing does: no context
    rules, so a capital sigma at the end of a word becomes the ordinary small sigma."""
    return "".join(ch.lower() for ch in text)


def u16len(text):
    return len(text.encode("utf-16-le")) // 2


def _upper_first(word):
    if not word:
        return word
    # The first 16-bit unit is turned to upper case by simple case mapping: a character outside
    # the basic plane (a surrogate pair) and one whose upper case is several characters stay.
    if ord(word[0]) > 0xFFFF:
        return word
    upper = word[0].upper()
    return (upper if len(upper) == 1 else word[0]) + word[1:]


def _ascii_label_ok(label):
    """A label of letters, digits and inner hyphens; "--" in the third and fourth place only in
    an "xn--" label that decodes to a valid international label whose A-label it is."""
    if not label or len(label) > 63:
        return False
    if any(not (ch.isascii() and (ch.isalnum() or ch == "-")) for ch in label):
        return False
    if label[0] == "-" or label[-1] == "-":
        return False
    if label[2:4] == "--":
        if not label.startswith("xn--"):
            return False
        try:
            return idna.alabel(idna.ulabel(label)).decode("ascii") == label
        except (idna.IDNAError, UnicodeError, ValueError):
            return False
    return True


def _a_label(label):
    """The A-label of an international label as IDNA 2008 allows it (NFC, no mappings), or
    None."""
    try:
        return idna.alabel(unicodedata.normalize("NFC", label)).decode("ascii")
    except (idna.IDNAError, UnicodeError, ValueError):
        return None


def to_stored_name(name):
    """Returns the stored ASCII form, or None when the name is no valid host name."""
    text = lower(name)
    labels = text.split(".")
    if text.endswith("."):
        labels.pop()
    labels = labels[:8]
    out = ""
    for label in labels:
        if all(ord(ch) < 128 for ch in label):
            if not _ascii_label_ok(label):
                return None
            out += label + "."
        else:
            encoded = _a_label(label)
            if encoded is None:
                return None
            out += encoded + "."
    return out[:-1]


class Dictionaries:
    """The dictionary lookups, as statements against the database."""

    def __init__(self, db):
        self.db = db

    def _rows(self, sql, args=()):
        try:
            return self.db.execute(sql, args).fetchall()
        except sqlite3.Error:
            return []

    def id_of(self, table, text):
        for (row_id,) in self._rows(f"SELECT id FROM {table} WHERE Word=?", (text,)):
            if row_id:
                return row_id
        return 0

    def word_of(self, table, row_id):
        for (word,) in self._rows(f"SELECT Word FROM {table} WHERE id={int(row_id)};"):
            if word:
                return word
        return ""

    def match(self, table, pattern):
        return [w for (w,) in self._rows(f"SELECT Word FROM {table} WHERE Word LIKE ?", (pattern,)) if w]

    def first_group_of_word(self, groups, members, text):
        word_id = self.id_of(members, text)
        for (g,) in self._rows(f"SELECT GroupID FROM {groups} WHERE WordID={word_id};"):
            if g:
                return g
        return 0

    def synonyms(self, groups, members, text):
        g = self.first_group_of_word(groups, members, text)
        x = self.id_of(members, text)
        out = []
        for (word_id,) in self._rows(f"SELECT WordID FROM {groups} WHERE GroupID={g};"):
            if word_id != x:
                w = self.word_of(members, word_id)
                if w:
                    out.append(w)
        return out

    def short_forms(self, links, first, second, text):
        f = self.id_of(second, lower(text))
        out = []
        for (a,) in self._rows(f"SELECT AbbrevID FROM {links} WHERE FullID={f};"):
            w = self.word_of(first, a)
            if w:
                out.append(w)
        return out


class StopRun(Exception):
    pass


class Model:
    def __init__(self, settings, zones, db, show_spaces=True, show_upper=True):
        self.s = dict(DEFAULTS)
        self.s.update(settings)
        self.zones = zones  # list of (name_zone, min_length, is_selected)
        self.dict = Dictionaries(db)
        self.show_spaces = show_spaces
        self.show_upper = show_upper
        self.out = []
        self.accepted = 0
        self.limit = UNLIMITED

    # ---- driver ----------------------------------------------------------------------------

    def accept(self, name, display):
        if u16len(name) > self.s["MaxLength"]:
            return False
        if any(ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F for c in name):
            return False
        stored = to_stored_name(name)
        if stored is None:
            return False
        if len(stored) > 253 or any(len(label) > 63 for label in stored.split(".")):
            return False
        self.out.append((stored, display))
        return True

    def add_with_zones(self, stem, display, counter):
        all_results = self.s["AllResults"]
        max_results = self.s["MaxResults"]
        length = u16len(stem)
        lowered = lower(stem)
        matched = None
        for i, (zone, _, _) in enumerate(self.zones):
            zlen = u16len(zone)
            if zlen < length and lowered.endswith(lower(zone)):
                matched = i
                break
        if not (all_results or counter < max_results):
            return counter
        if matched is not None:
            zone, min_length, _ = self.zones[matched]
            if length - u16len(zone) >= min_length and self.accept(stem, display):
                counter += 1
        for i, (zone, min_length, selected) in enumerate(self.zones):
            if not all_results and counter >= max_results:
                break
            if i == matched or not selected:
                continue
            if length >= min_length and self.accept(stem + zone, display + zone):
                counter += 1
        return counter

    def emit_items(self, items):
        max_words = self.s["MaxWords"]
        if len(items) > max_words:
            return
        words = []
        for item in items:
            pieces = item.split(" ")
            words.extend(pieces[:-1])
            if pieces[-1]:
                words.append(lower(pieces[-1]))
        count = len(words)
        if count > max_words:
            return
        hyphens = self.s["Hyphens"]
        if hyphens == 0:
            masks = [0]
        elif hyphens == 1:
            masks = [(1 << max(count - 1, 0)) - 1]
        else:
            masks = range(1 << (count - 1)) if count else []
        for mask in masks:
            stem = ""
            display = ""
            for i, word in enumerate(words):
                if i > 0:
                    if mask & (1 << (i - 1)):
                        stem += "-"
                        display += "-"
                    elif self.show_spaces:
                        display += " "
                stem += word
                display += _upper_first(word) if self.show_upper else word
            self.accepted = self.add_with_zones(stem, display, self.accepted)
            if hyphens not in (0, 1) and self.accepted >= self.limit:
                break

    def enumerate_permutations(self, items, kmin, kmax, action):
        n = len(items)
        fact = [1]
        for i in range(1, n + 1):
            fact.append(fact[-1] * i)
        for k in range(kmin, kmax + 1):
            if self.accepted >= self.limit:
                return
            for j in range(fact[n] // fact[n - k]):
                left = list(items)
                selection = []
                r = j
                for i in range(k):
                    if i == k - 1:
                        d = r
                    else:
                        f = fact[n - i - 1] // fact[n - k]
                        d = r // f
                        r -= d * f
                    selection.append(left.pop(d))
                action(selection)
                if self.accepted >= self.limit:
                    return

    def _reset(self):
        self.accepted = 0
        self.limit = UNLIMITED if self.s["AllResults"] else self.s["MaxResults"]

    # ---- modes -----------------------------------------------------------------------------

    def run(self, mode):
        if mode == 0:
            return self.generate_direct()
        if mode == 1:
            return self.generate_simple_words()
        if mode == 2:
            return self.generate_dictionaries()
        if mode == 3:
            return self.generate_advanced()
        return 0

    def generate_direct(self):
        count = 0
        for token in re.split(r"[ \n\r]", self.s["DomainsList"]):
            if token:
                count = self.add_with_zones(token, token, count)
        return count

    def generate_simple_words(self):
        self._reset()
        words = [lower(t) for t in re.split(r"[ \n\r]", self.s["WordsList"]) if t]
        if not words:
            return 0
        n = len(words)
        c = min(n, self.s["MaxWords"])
        kmin = n if self.s["UseAllWords"] else 1
        self.apply_phrase_alternatives(words)
        if self.s["UseAllWords"] and kmin > c:
            kmin = c
        if c > 0:
            self.enumerate_permutations(words, kmin, c, self.emit_with_synonyms)
        return self.accepted

    def generate_dictionaries(self):
        self._reset()
        for line in re.split(r"[\n\r]", self.s["PatternsList"]):
            if not line:
                continue
            if self.s["UsePhraseDictionary"]:
                pattern = ""
                prev = ""
                for ch in line:
                    if ch == " " and prev == " ":
                        continue
                    prev = ch
                    pattern += {"*": "%", "?": "_"}.get(ch, ch)
                for phrase in self.dict.match("Phrases", pattern):
                    self.emit_items([phrase])
            else:
                tokens, flags = [], []
                token, wild = "", False
                for idx, ch in enumerate(line):
                    last = idx == len(line) - 1
                    if ch != " " or last:
                        if ch in "*?":
                            ch = "%" if ch == "*" else "_"
                            wild = True
                        token += ch
                    if ch == " " or last:
                        if token:
                            tokens.append(token)
                            flags.append(1 if wild else 0)
                        token, wild = "", False
                self.expand_alternatives(ALT_WILDCARD, tokens, flags)
        return self.accepted

    def generate_advanced(self):
        self._reset()
        groups = self.s["Groups"]
        covered, required = set(), set()
        for words, position, optional in groups:
            slots = SLOTS.get(position, set())
            covered |= slots
            if not optional:
                required |= slots

        if covered != {START, MIDDLE, END}:
            return 0

        def slot_list(slot):
            return [
                i
                for i, (_, position, optional) in enumerate(groups)
                if slot in SLOTS.get(position, set()) and not (optional and slot in required)
            ]

        starts, ends = slot_list(START), slot_list(END)
        middle = [i for i, (_, p, _) in enumerate(groups) if MIDDLE in SLOTS.get(p, set())]
        for p in range(len(starts) * len(ends)):
            first = starts[p // len(ends)]
            last = ends[p % len(ends)]
            if first == last:
                continue
            middles = [g for g in middle if g != first and g != last]

            def action(selection, first=first, last=last):
                items = [str(first)] + [str(g) for g in selection] + [str(last)]
                self.expand_alternatives(ALT_GROUP_REF, items, [1] * len(items))

            self.enumerate_permutations(middles, len(middles), len(middles), action)
        return self.accepted

    # ---- word alternatives -----------------------------------------------------------------

    def has_phrase(self, kind, phrase):
        if kind == ALT_POPULAR:
            return self.dict.id_of("AlternativesDictionary", phrase) != 0
        if kind == ALT_ACRONYMS:
            return self.dict.id_of("Acronyms2Dict", lower(phrase)) != 0
        if kind == ALT_NETSPEAK:
            return self.dict.id_of("NetSpeek2Dict", lower(phrase)) != 0
        return False

    def apply_phrase_alternatives(self, words):
        for kind, switch in (
            (ALT_POPULAR, "PopularAlternatives"),
            (ALT_ACRONYMS, "Acronyms"),
            (ALT_NETSPEAK, "NetSpeakWords"),
        ):
            if self.s[switch]:
                self.segment_phrases(kind, words, 0, [], [], False)

    def segment_phrases(self, kind, words, start, segments, flags, found):
        m = len(segments)
        j = 0
        phrase = ""
        for i in range(start, len(words)):
            j += 1
            phrase = words[i] if not phrase else phrase + " " + words[i]
            if self.has_phrase(kind, phrase):
                del segments[m:]
                del flags[m:]
                segments.append(phrase)
                flags.append(2 if j == 1 else 1)
                found = True
                self.segment_phrases(kind, words, i + 1, segments, flags, True)
                j = 1
            elif i == start:
                segments.append(words[i])
                flags.append(0)
                self.segment_phrases(kind, words, i + 1, segments, flags, found)
        if found and j == 1:
            self.expand_alternatives(kind, list(segments), list(flags))
        del segments[m:]
        del flags[m:]

    def alternatives(self, kind, item, flag, index, count):
        if kind == ALT_ACRONYMS:
            alts = self.dict.short_forms("AcronymsGroups", "Acronyms1Dict", "Acronyms2Dict", item)
            return alts + [lower(item)] if flag == 2 else alts
        if kind == ALT_NETSPEAK:
            alts = self.dict.short_forms("NetSpeekGroups", "NetSpeek1Dict", "NetSpeek2Dict", item)
            return alts + [lower(item)] if flag == 2 else alts
        if kind == ALT_THESAURUS:
            return self.dict.synonyms("Thesaurus", "Dictionary", item)
        if kind == ALT_POPULAR:
            return self.dict.synonyms("Alternatives", "AlternativesDictionary", item)
        if kind == ALT_WILDCARD:
            return self.dict.match("Dictionary", item)
        if kind == ALT_GROUP_REF:
            words, _, optional = self.s["Groups"][int(item)]
            alts = [lower(w) for w in words.split(" ") if w]
            if optional and 0 < index < count - 1:
                alts.append(_OMIT)
            return alts
        return []

    def expand_alternatives(self, kind, items, flags):
        lists = {}
        for i, (item, flag) in enumerate(zip(items, flags)):
            if flag in (1, 2):
                lists[i] = self.alternatives(kind, item, flag, i, len(items))
        total = 1
        for alts in lists.values():
            total *= len(alts)
        stride = {}
        s = 1
        for i in sorted(lists, reverse=True):
            stride[i] = s
            s *= len(lists[i])
        for c in range(total):
            combination = []
            for i, item in enumerate(items):
                if i not in lists:
                    combination.append(item)
                    continue
                alts = lists[i]
                alt = alts[(c % (len(alts) * stride[i])) // stride[i]]
                if alt is not _OMIT:
                    combination.append(alt)
            if kind == ALT_GROUP_REF:
                self.apply_phrase_alternatives(combination)
                if self.s["Thesaurus"]:
                    self.emit_with_synonyms(combination)
                else:
                    self.emit_items(combination)
            else:
                self.emit_items(combination)
            if self.accepted >= self.limit:
                return

    def emit_with_synonyms(self, words):
        capable = []
        if self.s["Thesaurus"]:
            capable = [
                i
                for i, w in enumerate(words)
                if self.dict.first_group_of_word("Thesaurus", "Dictionary", w) != 0
            ]
        for mask in range(1 << len(capable)):
            flags = [0] * len(words)
            flagged = 0
            for b, i in enumerate(capable):
                if mask & (1 << b):
                    flags[i] = 1
                    flagged += 1
            if flagged <= self.s["MaxWordsAlternatives"]:
                self.expand_alternatives(ALT_THESAURUS, words, flags)
                if self.accepted >= self.limit:
                    return
