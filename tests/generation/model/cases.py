"""The fixed table of generation cases compared between the model and orvandel-cli."""

import random

from random_cases import random_case

COM_NET = [(".com", 1, 1), (".net", 1, 1)]
COM = [(".com", 1, 1)]
NEVER, ALWAYS, OPTIONAL = 0, 1, 2
START, MIDDLE, END, ANYWHERE, START_MID, MID_END, START_END = range(7)


def words(text, **settings):
    return dict(WordsList=text, **settings)


HAND_PICKED = [
    # Direct mode: typed case kept for display, stems already ending in a zone, limits.
    dict(name="direct zones", mode=0, zones=COM_NET,
         settings=dict(DomainsList="shop.com  example\nExample\r\nSHOP.COM")),
    dict(name="direct matched zone unselected", mode=0,
         zones=[(".com", 1, 0), (".net", 1, 1), (".co.uk", 2, 1), (".uk", 3, 1)],
         settings=dict(DomainsList="x.com ab.co.uk b.co.uk ab abc.UK .com")),
    dict(name="direct result limit", mode=0,
         zones=[(".com", 1, 1), (".net", 1, 1), (".org", 1, 1), (".info", 1, 1)],
         settings=dict(DomainsList="one two", MaxResults=3)),
    dict(name="direct length", mode=0, zones=COM,
         settings=dict(DomainsList="abcdef abcdefg münchen 😀😀abc 😀😀abcd", MaxLength=10)),
    dict(name="direct conversion", mode=0, zones=[(".com", 1, 1), (".com", 1, 1), (".рф", 0, 1)],
         settings=dict(DomainsList="a.b.c.d.e.f.g.h.i a.b.c.d.e.f.g.h. é\tx t\tx .com X.РФ "
                       + "".join(chr(0x4E00 + i * 37) for i in range(200)),
                       MaxLength=1000)),
    dict(name="direct all results", mode=0, zones=COM_NET,
         settings=dict(DomainsList="a b c", MaxResults=1, AllResults=1)),
    # Simple words mode.
    dict(name="words never", mode=1, zones=COM,
         settings=words("red car", MaxWords=2, UseAllWords=0, Hyphens=NEVER)),
    dict(name="words use all", mode=1, zones=COM,
         settings=words("red car", MaxWords=2, UseAllWords=1, Hyphens=NEVER)),
    dict(name="words fewer allowed than typed", mode=1, zones=COM,
         settings=words("a b c", MaxWords=2, UseAllWords=1, Hyphens=ALWAYS)),
    dict(name="words optional hyphens", mode=1, zones=COM_NET,
         settings=words("best hotel deals", MaxWords=3, UseAllWords=1, Hyphens=OPTIONAL)),
    dict(name="words duplicates and case", mode=1, zones=COM, ShowSpaces=0,
         settings=words("Red\nred  CAR", MaxWords=2, UseAllWords=0, Hyphens=OPTIONAL)),
    dict(name="words display capitals", mode=1, zones=COM,
         settings=words("ⓐb ⅰx ǆa 𐐀x ßa İx ΣΑΣ", MaxWords=1, UseAllWords=0)),
    dict(name="words many", mode=1, zones=COM,
         settings=words(" ".join(f"w{i}" for i in range(22)), MaxWords=21, UseAllWords=1,
                        MaxResults=5, MaxLength=200)),
    dict(name="words display plain", mode=1, zones=COM, ShowSpaces=0, ShowUpperCase=0,
         settings=words("über café", MaxWords=2, UseAllWords=0)),
    dict(name="words no words allowed", mode=1, zones=[(".com", 0, 1)],
         settings=words("a b", MaxWords=0, UseAllWords=1, Hyphens=NEVER)),
    dict(name="words no words allowed, fewer", mode=1, zones=[(".com", 0, 1)],
         settings=words("a b", MaxWords=0, UseAllWords=0, Hyphens=ALWAYS)),
    dict(name="words result limit", mode=1, zones=COM_NET,
         settings=words("a b c d", MaxWords=3, UseAllWords=0, MaxResults=7)),
    dict(name="words acronyms", mode=1, zones=COM, dict=dict(acronyms=[("x", "w"), ("asap", "as soon as possible")]),
         settings=words("w as soon as possible", MaxWords=4, UseAllWords=0, Acronyms=1,
                        Hyphens=NEVER, MaxResults=1000)),
    dict(name="words popular", mode=1, zones=COM, dict=dict(popular=[["w", "v"], ["big apple", "nyc"]]),
         settings=words("w big apple", MaxWords=3, UseAllWords=1, PopularAlternatives=1)),
    dict(name="words segmentation", mode=1, zones=COM,
         dict=dict(netspeak=[("A", "a"), ("B", "b"), ("C", "c"), ("BC", "b c"), ("AB", "a b"),
                             ("ABC", "a b c")]),
         settings=words("a b c", MaxWords=3, UseAllWords=1, NetSpeakWords=1, Hyphens=NEVER)),
    dict(name="words thesaurus one alternative", mode=1, zones=COM,
         dict=dict(thesaurus=[["a", "a2"], ["b", "b2"]]),
         settings=words("a b", MaxWords=2, UseAllWords=1, Thesaurus=1, MaxWordsAlternatives=1,
                        Hyphens=NEVER)),
    dict(name="words thesaurus none", mode=1, zones=COM,
         dict=dict(thesaurus=[["a", "a2", "a3"], ["b", "b2"]]),
         settings=words("a b", MaxWords=2, UseAllWords=0, Thesaurus=1, MaxWordsAlternatives=0)),
    # Dictionaries mode.
    dict(name="dictionary wildcards", mode=2, zones=COM,
         dict=dict(words=["sunset", "shiner", "sunny", "shines", "shine", "Books"]),
         settings=dict(PatternsList="sun* shine?\nmy book*\n\nnothing*", MaxWords=2,
                       UsePhraseDictionary=0, Hyphens=OPTIONAL)),
    dict(name="dictionary trailing blank", mode=2, zones=COM,
         dict=dict(words=["ab ", "ab", "red"]),
         settings=dict(PatternsList="a? \r\nred \nred  ", MaxWords=3, UsePhraseDictionary=0)),
    dict(name="dictionary empty words", mode=2, zones=[(".com", 0, 1), (".net", 1, 1)],
         settings=dict(PatternsList=" \n  \n a", MaxWords=3, UsePhraseDictionary=0,
                       Hyphens=NEVER)),
    dict(name="dictionary phrases", mode=2, zones=[(".com", 0, 1)],
         dict=dict(phrases=["take it easy", "Take It", "new  york", "sun", " ", "ǅa Ⓑ"]),
         settings=dict(PatternsList="take  it easy\nTAKE*\nnew  york\n*\n ", MaxWords=3,
                       UsePhraseDictionary=1, Hyphens=NEVER)),
    # Advanced mode.
    dict(name="advanced three groups", mode=3, zones=COM,
         settings=dict(Groups=[("best top", START, 0), ("hotel", MIDDLE, 0), ("deals", END, 0)],
                       MaxWords=3, Hyphens=NEVER)),
    dict(name="advanced optional middle", mode=3, zones=COM,
         settings=dict(Groups=[("best top", START, 0), ("hotel", MIDDLE, 1), ("deals", END, 0)],
                       MaxWords=3, Hyphens=NEVER)),
    dict(name="advanced uncovered middle", mode=3, zones=COM,
         settings=dict(Groups=[("a", START, 0), ("b", END, 0)], MaxWords=3)),
    dict(name="advanced anywhere pairs", mode=3, zones=COM,
         settings=dict(Groups=[("x", ANYWHERE, 0), ("y", ANYWHERE, 0)], MaxWords=3)),
    dict(name="advanced optional start/end", mode=3, zones=COM,
         settings=dict(Groups=[("s", START, 0), ("m", MIDDLE, 0), ("o", START_END, 1)],
                       MaxWords=3, Hyphens=ALWAYS)),
    dict(name="advanced two middles", mode=3, zones=COM,
         settings=dict(Groups=[("s", START, 0), ("m1", MIDDLE, 0), ("m2", MID_END, 0),
                               ("e", END, 0), ("q", START_MID, 1)],
                       MaxWords=4, Hyphens=NEVER)),
    dict(name="advanced empty groups", mode=3, zones=COM,
         settings=dict(Groups=[("  ", START, 0), ("a b", START, 0), ("  ", MIDDLE, 1),
                               ("c", MIDDLE, 0), ("D", END, 0)],
                       MaxWords=4, Hyphens=OPTIONAL)),
    dict(name="advanced with alternatives", mode=3, zones=COM,
         dict=dict(thesaurus=[["best", "top"]], popular=[["best hotel", "inn"]],
                   acronyms=[("bh", "best hotel")]),
         settings=dict(Groups=[("best", START, 0), ("hotel", MIDDLE, 0), ("deals", END, 0)],
                       MaxWords=3, Thesaurus=1, PopularAlternatives=1, Acronyms=1,
                       Hyphens=NEVER)),
]

# A fixed sweep of random cases over every mode.
_rng = random.Random(20261216)
RANDOM_SWEEP = [dict(random_case(_rng, mode % 4), name=f"sweep {mode}") for mode in range(48)]

CASES = HAND_PICKED + RANDOM_SWEEP
