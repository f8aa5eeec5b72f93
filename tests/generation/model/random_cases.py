"""Random generation cases for exploring differences between the model and orvandel-cli."""

WORDS = ["red", "car", "best", "hotel", "Shop", "a", "b", "x1", "café", "über", "日本", "net", "com",
         "go", "red", "sun", "😀", "𐐀x", "o'neil", "50%", "a_b", "Ärger", "shop.com", "x.рф"]
ZONES = [".com", ".net", ".co.uk", ".uk", ".de", ".info", ".COM", ".рф", ".😀"]
DICT_WORDS = ["sunny", "sunset", "shines", "shiner", "shine", "Books", "book", "my", "café", "sun",
              "new york", "ab ", "hotel", "motel", "inn", "red", "rouge", "CAFÉ", "it's", "50%",
              "a_b", "😀", "Book"]
PHRASES = ["take it easy", "take it", "best hotel", "sun shine", "new  york", " lead", "trail ",
           "Big Apple", "red car", " ", "  ", "x y z w", "Ünd So"]


def _zones(rng):
    names = rng.sample(ZONES, rng.randint(1, 4))
    if rng.random() < 0.1:
        names.append(rng.choice(names))
    return [(n, rng.choice([0, 1, 1, 2, 3, 6]), rng.choice([0, 1, 1])) for n in names]


def _limits(rng, settings):
    settings.update(
        Hyphens=rng.choice([0, 1, 2, 2]),
        MaxWords=rng.choice([0, 1, 2, 2, 3, 3, 4]),
        MaxResults=rng.choice([0, 1, 3, 7, 20, 50, 100, 100, 100]),
        AllResults=rng.choice([0, 0, 1]),
        MaxLength=rng.choice([0, 6, 10, 14, 18, 60, 60, 60]),
    )


def _alternatives(rng, settings, words):
    settings.update(
        Acronyms=rng.choice([0, 1]),
        Thesaurus=rng.choice([0, 1]),
        NetSpeakWords=rng.choice([0, 1]),
        PopularAlternatives=rng.choice([0, 1]),
        MaxWordsAlternatives=rng.choice([0, 1, 2, 3, 10]),
    )
    words = [w.lower() for w in words] or ["red"]
    phrases = [" ".join(rng.sample(words, min(len(words), rng.randint(2, 3)))) for _ in range(2)]
    pick = lambda: rng.choice(words + phrases)  # noqa: E731
    return dict(
        words=[w for w in DICT_WORDS if rng.random() < 0.5],
        thesaurus=[rng.sample(words, min(len(words), 2)) + [rng.choice(["syn", "Alt", "zz"])]
                   for _ in range(rng.randint(0, 2))] + [[rng.choice(words)]],
        popular=[[pick(), rng.choice(["pop", "Pop Up", "p2"])] for _ in range(rng.randint(0, 2))],
        acronyms=[(rng.choice(["ac", "AB", "q"]), pick()) for _ in range(rng.randint(0, 3))],
        netspeak=[(rng.choice(["4u", "gr8", "l8r"]), pick()) for _ in range(rng.randint(0, 3))],
    )


def random_case(rng, mode=None):
    mode = rng.randint(0, 3) if mode is None else mode
    settings = {}
    _limits(rng, settings)
    case = dict(mode=mode, settings=settings, zones=_zones(rng),
                ShowSpaces=rng.choice([0, 1, 1]), ShowUpperCase=rng.choice([0, 1, 1]))
    if mode == 0:
        tokens = rng.sample(["shop.com", "Example", "x.COM", "münchen", "a", "ab", "abc.co.uk",
                             "UK", "a.b.c.d.e.f.g.h.i", ".de", "tab\tx", "é\tx"], rng.randint(0, 5))
        seps = [" ", "\n", "\r\n", "  "]
        settings["DomainsList"] = "".join(t + rng.choice(seps) for t in tokens)
    elif mode == 1:
        words = rng.sample(WORDS, rng.choice([1, 2, 3, 4, 4, 6, 8]))
        settings["WordsList"] = rng.choice([" ", "\n", "  "]).join(words)
        settings["UseAllWords"] = rng.choice([0, 1])
        case["dict"] = _alternatives(rng, settings, words)
    elif mode == 2:
        patterns = ["sun* shine?", "my book*", "take  it easy", "*", "b?", "TAKE*", "new*",
                    "a? ", "red ", "* *", "ca%", "sun shine", "*e*", "book_", "hotel", "it'*", "50%",
                    "a_b *", "? ?", "caf*", "*😀", " ", "  ", "%", "* * * *"]
        settings["PatternsList"] = rng.choice(["\n", "\r\n", "\r"]).join(
            rng.sample(patterns, rng.randint(1, 3)))
        settings["UsePhraseDictionary"] = rng.choice([0, 1])
        case["dict"] = dict(words=[w for w in DICT_WORDS if rng.random() < 0.7],
                            phrases=[p for p in PHRASES if rng.random() < 0.7])
        if settings["MaxWords"] < 2:
            settings["MaxWords"] = rng.choice([2, 3])
    else:
        groups = []
        for _ in range(rng.randint(2, 5)):
            words = " ".join(rng.sample(["best", "top", "hotel", "inn", "deals", "Go", "red", "a",
                                         "Ünd", "o'k"], rng.choice([0, 1, 1, 2, 2, 3])))
            if rng.random() < 0.2:
                words = " " + words + "  "
            groups.append((words, rng.choice([0, 1, 2, 3, 3, 4, 5, 6]), rng.choice([0, 0, 1])))
        if rng.random() < 0.5:
            groups.insert(0, ("best top", rng.choice([0, 4, 6]), 0))
            groups.append(("deals", rng.choice([2, 5]), rng.choice([0, 1])))
        settings["Groups"] = groups
        all_words = [w for g in groups for w in g[0].split()]
        if rng.random() < 0.5:
            case["dict"] = _alternatives(rng, settings, all_words)
        if settings["MaxWords"] < 2:
            settings["MaxWords"] = rng.choice([2, 3, 4])
    return case
