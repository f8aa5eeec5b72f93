#!/usr/bin/env python3
"""Writes the manual pages from their maintained sources and the command-line program's own help.

The maintained page holds "@COMMANDS@" where the commands go and, for any command, a description
between the lines ".\\" command NAME" and ".\\" end". The command list itself comes only from
"orvandel-cli help", so the page lists exactly the commands the program has."""
import argparse
import re
import subprocess


def roff(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text[:1] in (".", "'") else text


def commands_of(cli):
    out = subprocess.run([cli, "help"], check=True, capture_output=True, text=True).stdout
    lines = out.split("\ncommands:\n", 1)[1].splitlines()
    return [line.strip() for line in lines if line.startswith("  ") and line.strip()]


def fill(template, values):
    for key, value in values.items():
        template = template.replace("@" + key + "@", value)
    return template


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--shared", required=True)
    parser.add_argument("--page", nargs=2, action="append", required=True, metavar=("SOURCE", "OUTPUT"))
    args = parser.parse_args()

    descriptions_re = re.compile(r'^\.\\" command (\S+)\n(.*?)^\.\\" end\n', re.S | re.M)
    synopses = commands_of(args.cli)
    shared = open(args.shared, encoding="utf-8").read()
    for source, output in args.page:
        text = open(source, encoding="utf-8").read()
        descriptions = {m.group(1): m.group(2) for m in descriptions_re.finditer(text)}
        text = descriptions_re.sub("", text)
        entries = []
        for synopsis in synopses:
            name = synopsis.split()[0]
            entries.append(".TP\n\\fB" + roff(synopsis) + "\\fR\n" + descriptions.get(name, ""))
        text = fill(text, {"COMMANDS": "".join(entries).rstrip("\n"), "VERSION": args.version,
                           "SHARED": shared.rstrip("\n")})
        with open(output, "w", encoding="utf-8") as out:
            out.write(text)


if __name__ == "__main__":
    main()
