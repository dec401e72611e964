#!/usr/bin/env python3
"""Checks the interface text table (assets/skin-texts/texts.tsv) and writes language.json.

The table has one row per text: its id, a note for translators and its text in each of the
fourteen interface languages, separated by tabs. A line break in a text is written as the two
characters \\n (and a backslash as \\\\); the window shows "\\r\\n" for it. language.json is the
JSON array the installer reads: one object per text with "id" and one member per language code.

Usage: make_language_json.py TABLE OUTPUT
A table that fails a check writes nothing, prints "TABLE:LINE: ..." naming the row and column,
and exits with 1.
"""

import json
import re
import sys

CODES = ["en-US", "zh-CN", "zh-TW", "id-ID", "tr-TR", "de-DE", "fr-FR",
         "es-ES", "pt-PT", "ja-JP", "ko-KR", "pl-PL", "nl-NL", "it-IT"]
HEADER = ["id", "note"] + CODES
REFERENCE = "zh-CN"

# The printf directives the code fills in: a wide string, an integer, a percent sign.
DIRECTIVE = re.compile(r"%(?:ls|d|%)")
ESCAPE = re.compile(r"\\(.?)")
ESCAPES = {"n": "\r\n", "\\": "\\"}


class TableError(Exception):
    pass


def unescape(text, where):
    def replace(match):
        if match.group(1) not in ESCAPES:
            raise TableError(f"{where}: unknown escape \\{match.group(1)} (only \\n and \\\\)")
        return ESCAPES[match.group(1)]
    return ESCAPE.sub(replace, text)


def directives(text):
    return sorted(DIRECTIVE.findall(text))


def read_table(path):
    """The table's items in row order, as dictionaries of id and the language texts."""
    with open(path, encoding="utf-8", newline="") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if not lines:
        raise TableError(f"{path}:1: the table is empty")
    header = lines[0].rstrip("\r").split("\t")
    if header != HEADER:
        raise TableError(f"{path}:1: the header must be the columns {' '.join(HEADER)}")
    items = []
    seen = {}
    for number, line in enumerate(lines[1:], start=2):
        line = line.rstrip("\r")
        cells = line.split("\t")
        first = cells[0] if cells else ""
        row = f"{path}:{number}: row {first or '?'}"
        if "\r" in line:
            raise TableError(f"{row}: a carriage return inside the row")
        if len(cells) < len(HEADER):
            raise TableError(f"{row}, column {HEADER[len(cells)]}: missing "
                             f"({len(cells)} of {len(HEADER)} columns)")
        if len(cells) > len(HEADER):
            raise TableError(f"{row}, column {len(HEADER) + 1}: a stray tab "
                             f"({len(cells)} columns, {len(HEADER)} expected)")
        if not re.fullmatch(r"0|[1-9][0-9]*", first):
            raise TableError(f"{row}, column id: not a whole number: {first!r}")
        item_id = int(first)
        if item_id > 2**31 - 1:
            raise TableError(f"{row}, column id: too large")
        if item_id in seen:
            raise TableError(f"{row}, column id: id {item_id} is also on line {seen[item_id]}")
        seen[item_id] = number
        texts = dict(zip(CODES, cells[2:]))
        for code in CODES:
            if texts[code].strip() == "":
                raise TableError(f"{row}, column {code}: empty")
            if texts[code] != texts[code].strip(" "):
                raise TableError(f"{row}, column {code}: spaces at the start or end")
            texts[code] = unescape(texts[code], f"{row}, column {code}")
        expected = directives(texts[REFERENCE])
        for code in CODES:
            found = directives(texts[code])
            if found != expected:
                raise TableError(f"{row}, column {code}: directives {' '.join(found) or 'none'} "
                                 f"where {REFERENCE} has {' '.join(expected) or 'none'}")
        items.append({"id": item_id, **texts})
    return items


def main(argv):
    if len(argv) != 3:
        print("usage: make_language_json.py TABLE OUTPUT", file=sys.stderr)
        return 2
    try:
        items = read_table(argv[1])
    except TableError as error:
        print(error, file=sys.stderr)
        return 1
    except (OSError, UnicodeDecodeError) as error:
        print(f"{argv[1]}: {error}", file=sys.stderr)
        return 1
    text = json.dumps(items, ensure_ascii=False, indent=1) + "\n"
    with open(argv[2], "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
