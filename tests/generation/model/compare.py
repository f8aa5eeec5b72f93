#!/usr/bin/env python3
"""Runs generation cases through orvandel-cli and through the independent model and compares
the stored rows (names and display texts, in insert order) and the returned counts.

    compare.py CLI                      the fixed table of cases (cases.py)
    compare.py CLI --random N [--seed S] [--mode M]   N random cases, reports each difference
"""

import argparse
import os
import random
import re
import sqlite3
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from generation_model import Model  # noqa: E402

MODE_NAMES = ["direct", "words", "dictionaries", "advanced"]
POSITION_NAMES = ["start", "middle", "end", "anywhere", "start/mid", "mid/end", "start/end"]
WORD_TABLES = [
    "Dictionary",
    "ThesaurusGroups",
    "AlternativesDictionary",
    "AlternativesGroups",
    "Acronyms1Dict",
    "Acronyms2Dict",
    "NetSpeek1Dict",
    "NetSpeek2Dict",
    "Phrases",
]
GROUP_TABLES = ["Thesaurus", "Alternatives"]
LINK_TABLES = ["AcronymsGroups", "NetSpeekGroups"]
DEFAULT_ZONES = [(".com", 1, 1), (".net", 1, 1)]


def build_database(path, case):
    db = sqlite3.connect(path)
    db.execute(
        "CREATE TABLE domains (id INTEGER PRIMARY KEY, name_zone TEXT, whois_server TEXT, "
        "min_length INTEGER, colour INTEGER, is_selected INTEGER);"
    )
    for name, min_length, selected in case.get("zones", DEFAULT_ZONES):
        db.execute(
            "INSERT INTO domains (name_zone, whois_server, min_length, colour, is_selected) "
            "VALUES (?, '', ?, 65280, ?)",
            (name, min_length, selected),
        )
    for table in WORD_TABLES:
        db.execute(f"CREATE TABLE {table} (id INTEGER PRIMARY KEY, Word TEXT UNIQUE ON CONFLICT IGNORE);")
    for table in GROUP_TABLES:
        db.execute(f"CREATE TABLE {table} (id INTEGER PRIMARY KEY, WordID INTEGER, GroupID INTEGER);")
    for table in LINK_TABLES:
        db.execute(f"CREATE TABLE {table} (id INTEGER PRIMARY KEY, AbbrevID INTEGER, FullID INTEGER);")

    def insert(table, word):
        db.execute(f"INSERT INTO {table} (Word) VALUES (?)", (word,))
        return db.execute(f"SELECT id FROM {table} WHERE Word=?", (word,)).fetchone()[0]

    d = case.get("dict", {})
    for word in d.get("words", []):
        insert("Dictionary", word)
    for word in d.get("phrases", []):
        insert("Phrases", word)
    for table, members, keys, groups in (
        ("Thesaurus", "Dictionary", "ThesaurusGroups", d.get("thesaurus", [])),
        ("Alternatives", "AlternativesDictionary", "AlternativesGroups", d.get("popular", [])),
    ):
        for group in groups:
            ids = sorted({insert(members, w) for w in group})
            key = "".join(f"{i} " for i in ids)
            if db.execute(f"SELECT id FROM {keys} WHERE Word=?", (key,)).fetchone():
                continue
            g = insert(keys, key)
            for i in ids:
                db.execute(f"INSERT INTO {table} (WordID, GroupID) VALUES (?, ?)", (i, g))
    for links, first, second, pairs in (
        ("AcronymsGroups", "Acronyms1Dict", "Acronyms2Dict", d.get("acronyms", [])),
        ("NetSpeekGroups", "NetSpeek1Dict", "NetSpeek2Dict", d.get("netspeak", [])),
    ):
        for short, full in pairs:
            a = insert(first, short)
            f = insert(second, full)
            if not db.execute(
                f"SELECT id FROM {links} WHERE AbbrevID=? AND FullID=?", (a, f)
            ).fetchone():
                db.execute(f"INSERT INTO {links} (AbbrevID, FullID) VALUES (?, ?)", (a, f))
    db.commit()
    return db


def cli_arguments(case):
    s = case.get("settings", {})
    mode = case["mode"]
    args = ["generate", f"--mode={MODE_NAMES[mode]}"]
    text = {0: "DomainsList", 1: "WordsList", 2: "PatternsList"}.get(mode)
    if text:
        args.append(f"--text={s.get(text, '')}")
    for words, position, optional in s.get("Groups", []):
        args.append(f"--group={words}|{POSITION_NAMES[position]}" + ("|optional" if optional else ""))
    args.append("--hyphens=" + ["never", "always", "optional"][s.get("Hyphens", 2)])
    args.append(f"--max-words={s.get('MaxWords', 2)}")
    args.append(f"--max-results={s.get('MaxResults', 100)}")
    args.append(f"--max-length={s.get('MaxLength', 60)}")
    alternatives = s.get("MaxWordsAlternatives", 3)
    args.append("--max-word-alternatives=" + ("none" if alternatives == 0 else str(alternatives)))
    args.append("--use-all-words" if s.get("UseAllWords", 1) else "--no-use-all-words")
    args.append("--phrase-dictionary" if s.get("UsePhraseDictionary", 1) else "--no-phrase-dictionary")
    for key, flag in (
        ("AllResults", "--all-results"),
        ("Acronyms", "--acronyms"),
        ("Thesaurus", "--thesaurus"),
        ("NetSpeakWords", "--netspeak"),
        ("PopularAlternatives", "--popular"),
    ):
        if s.get(key):
            args.append(flag)
    return args


def run_case(cli, case):
    """Returns (cli rows, cli count, model rows, model count)."""
    with tempfile.TemporaryDirectory(prefix="genmodel-") as tmp:
        config_dir = os.path.join(tmp, "config")
        data_dir = os.path.join(tmp, "data")
        os.makedirs(config_dir)
        os.makedirs(data_dir)
        db = build_database(os.path.join(data_dir, "Orvandel.db"), case)
        base = [cli, f"--config-dir={config_dir}", f"--data-dir={data_dir}"]
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        for key in ("ShowSpaces", "ShowUpperCase"):
            if not case.get(key, 1):
                subprocess.run(
                    base + ["config", "set", f"Options\\DomainNames{key}", "dword", "0"],
                    check=True, env=env, capture_output=True,
                )
        done = subprocess.run(base + cli_arguments(case), env=env, capture_output=True)
        out = done.stdout.decode("utf-8", "replace")
        found = re.search(r"Generated (\d+) domains", out)
        if done.returncode != 0 or not found:
            raise RuntimeError(f"cli failed ({done.returncode}): {done.stderr.decode()}")
        cli_count = int(found.group(1))
        cli_rows = [
            tuple(r)
            for r in db.execute("SELECT domain_name, gui_name FROM active_task_iems ORDER BY id")
        ]

        model = Model(
            case.get("settings", {}),
            case.get("zones", DEFAULT_ZONES),
            db,
            show_spaces=bool(case.get("ShowSpaces", 1)),
            show_upper=bool(case.get("ShowUpperCase", 1)),
        )
        model_count = model.run(case["mode"])
        seen = set()
        model_rows = []
        for stored, display in model.out:
            if stored not in seen:
                seen.add(stored)
                model_rows.append((stored, display))
        db.close()
        return cli_rows, cli_count, model_rows, model_count


def describe_difference(cli_rows, cli_count, model_rows, model_count):
    lines = []
    if cli_count != model_count:
        lines.append(f"count: cli {cli_count}, model {model_count}")
    if cli_rows != model_rows:
        for i in range(max(len(cli_rows), len(model_rows))):
            a = cli_rows[i] if i < len(cli_rows) else None
            b = model_rows[i] if i < len(model_rows) else None
            if a != b:
                lines.append(f"first different row {i}: cli {a}, model {b}")
                break
        lines.append(f"rows: cli {len(cli_rows)}, model {len(model_rows)}")
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("--random", type=int, default=0)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--mode", type=int, default=None)
    options = parser.parse_args()

    if options.random:
        from random_cases import random_case

        rng = random.Random(options.seed)
        cases = [random_case(rng, options.mode) for _ in range(options.random)]
    else:
        from cases import CASES

        cases = CASES

    failures = 0
    for number, case in enumerate(cases):
        try:
            result = run_case(options.cli, case)
        except Exception as error:  # a broken case is a failure, not a crash of the run
            failures += 1
            print(f"case {number} {case.get('name', '')}: {error}\n  {case}")
            continue
        lines = describe_difference(*result)
        if lines:
            failures += 1
            print(f"case {number} {case.get('name', '')}: {case}")
            for line in lines:
                print("  " + line)
    print(f"{failures} cases differ" if failures else "the model and the generator agree")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
