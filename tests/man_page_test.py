#!/usr/bin/env python3
"""Checks that a manual page tells what the program's --help tells.

Usage: man_page_test.py [--names-only] [--encoding ENC] MANUAL_PAGE -- COMMAND...

COMMAND prints the help (in ENC, default UTF-8). Its option lines
("  --name ARG   description", the description going on in lines indented
deeper) must be exactly the .TP entries of the page's OPTIONS section whose
term starts with "-": the same terms and, unless --names-only, the same
descriptions. The usage line must be in the SYNOPSIS section, and (unless
--names-only) every other paragraph of the help somewhere in the page. Texts
are compared without their blanks, so line breaks and indentation do not
matter; font changes and the usual escapes of the page are read as text.
"""

import re
import subprocess
import sys

OPTIONS_SECTIONS = {"OPTIONS", "选项"}
SYNOPSIS_SECTIONS = {"SYNOPSIS", "大纲", "概要", "总览"}
# Font macros: their arguments are text, joined by blanks or (the
# alternating ones) without.
FONT_MACROS = {"B": " ", "I": " ", "SM": " ", "SB": " ",
               "BI": "", "BR": "", "IB": "", "IR": "", "RB": "", "RI": ""}
# Macros that end the description of a .TP entry.
BREAKS = {"TP", "PP", "P", "LP", "IP", "HP", "SH", "SS", "RS", "RE"}
SIMPLE_ESCAPES = {"-": "-", "e": "\\", "&": "", " ": " ", "~": " ", "%": "",
                  "|": "", "^": "", "0": " "}
NAMED_CHARACTERS = {"lq": "“", "rq": "”", "oq": "‘", "cq": "’", "dq": '"',
                    "aq": "'", "em": "—", "en": "–", "bu": "•", "at": "@"}


def squeeze(text):
    return re.sub(r"\s+", "", text)


def unescape(line):
    """The text of a line of troff, its escapes read; an escape this does not
    know is an error rather than a misreading."""
    out = []
    i = 0
    while i < len(line):
        c = line[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        n = line[i + 1] if i + 1 < len(line) else ""
        if n == '"':
            break
        if n == "f":
            kind = line[i + 2:i + 3]
            if kind == "(":
                i += 5
            elif kind == "[":
                i = line.index("]", i) + 1
            else:
                i += 3
        elif n in SIMPLE_ESCAPES:
            out.append(SIMPLE_ESCAPES[n])
            i += 2
        elif n in "([":
            end = i + 4 if n == "(" else line.index("]", i)
            name = line[i + 2:end]
            i = end + (0 if n == "(" else 1)
            if name in NAMED_CHARACTERS:
                out.append(NAMED_CHARACTERS[name])
            elif re.fullmatch(r"u[0-9A-F]{4,6}", name):
                out.append(chr(int(name[1:], 16)))
            else:
                raise ValueError(f"unknown character \\{n}{name} in: {line}")
        else:
            raise ValueError(f"unknown escape \\{n} in: {line}")
    return "".join(out)


def request_arguments(text):
    """The arguments of a request line: blank-separated, "quoted" ones may
    hold blanks ("" inside them is a quote)."""
    arguments = []
    i = 0
    while i < len(text):
        if text[i] == " ":
            i += 1
        elif text[i] == '"':
            j, word = i + 1, []
            while j < len(text):
                if text[j] == '"':
                    if text[j + 1:j + 2] == '"':
                        word.append('"')
                        j += 2
                        continue
                    j += 1
                    break
                word.append(text[j])
                j += 1
            arguments.append("".join(word))
            i = j
        else:
            j = i
            while j < len(text) and not (text[j] == " " and text[j - 1] != "\\"):
                j += 1
            arguments.append(text[i:j])
            i = j
    return arguments


def read_manual_page(source):
    """Section name -> {"text": [lines], "entries": [[term, description]]}."""
    sections = {}
    section = None
    state = None  # "term" right after .TP, "description" after its term
    for raw in source.splitlines():
        if raw.startswith((".", "'")):
            if raw[1:3] == '\\"':
                continue
            match = re.match(r"[.']\s*(\S+)\s*(.*)$", raw)
            if not match:
                continue
            name, rest = match.groups()
            arguments = [unescape(a) for a in request_arguments(rest)]
            if name == "SH":
                section = " ".join(arguments)
                sections[section] = {"text": [], "entries": []}
                state = None
                continue
            if name == "TP":
                state = "term"
                continue
            if name not in FONT_MACROS:
                if name in BREAKS:
                    state = None
                continue
            line = FONT_MACROS[name].join(arguments)
        else:
            line = unescape(raw)
        if section is None:
            continue
        sections[section]["text"].append(line)
        if state == "term":
            sections[section]["entries"].append([line, ""])
            state = "description"
        elif state == "description":
            sections[section]["entries"][-1][1] += " " + line
    return sections


def read_help(text):
    """(usage line, options as {term: description} in order, other paragraphs)."""
    lines = text.strip("\n").splitlines()
    usage = lines[0].strip() if lines else ""
    options = {}
    paragraphs = [[]]
    term = None
    for line in lines[1:]:
        match = re.match(r"^ {1,3}(-\S*(?: [^\s-]\S*)?) {2,}(\S.*)$", line)
        if match:
            term = match.group(1)
            if term in options:
                raise ValueError(f"--help names {term} twice")
            options[term] = match.group(2)
            paragraphs.append([])
        elif term and re.match(r"^ {4,}\S", line):
            options[term] += " " + line.strip()
        else:
            term = None
            if line.strip():
                paragraphs[-1].append(line.strip())
            else:
                paragraphs.append([])
    return usage, options, [" ".join(p) for p in paragraphs if p]


def main(argv):
    names_only = False
    encoding = "utf-8"
    while argv and argv[0].startswith("--") and argv[0] != "--":
        option = argv.pop(0)
        if option == "--names-only":
            names_only = True
        elif option == "--encoding":
            encoding = argv.pop(0)
        else:
            raise SystemExit(f"unknown option {option}\n{__doc__}")
    if len(argv) < 3 or argv[1] != "--":
        raise SystemExit(__doc__)
    page_path, command = argv[0], argv[2:]

    help_text = subprocess.run(command, check=True, stdout=subprocess.PIPE).stdout.decode(encoding)
    try:
        with open(page_path, encoding="utf-8") as page:
            sections = read_manual_page(page.read())
        usage, options, paragraphs = read_help(help_text)
    except ValueError as error:
        print(f"{page_path}: {error}", file=sys.stderr)
        return 1

    problems = []
    options_section = [s for s in sections if s in OPTIONS_SECTIONS]
    synopsis_section = [s for s in sections if s in SYNOPSIS_SECTIONS]
    if len(options_section) != 1 or len(synopsis_section) != 1:
        raise SystemExit(f"{page_path}: no single OPTIONS and SYNOPSIS section "
                         f"among {list(sections)}")
    entries = {squeeze(term): (term, description)
               for term, description in sections[options_section[0]]["entries"]
               if term.lstrip().startswith("-")}
    help_terms = {squeeze(term): term for term in options}
    for key in help_terms.keys() - entries.keys():
        problems.append(f"--help has {help_terms[key]}, the manual page's OPTIONS has not")
    for key in entries.keys() - help_terms.keys():
        problems.append(f"the manual page's OPTIONS has {entries[key][0]}, --help has not")
    if not names_only:
        for key in help_terms.keys() & entries.keys():
            said, written = options[help_terms[key]], entries[key][1]
            if squeeze(said) != squeeze(written):
                problems.append(f"{help_terms[key]}:\n  --help:      {said.strip()}\n"
                                f"  manual page: {written.strip()}")

    if ":" not in usage and "：" not in usage:
        problems.append(f"the help does not begin with its usage: {usage!r}")
    usage = re.split(r"[:：]", usage, maxsplit=1)[-1]
    if squeeze(usage) not in squeeze(" ".join(sections[synopsis_section[0]]["text"])):
        problems.append(f"the usage \"{usage.strip()}\" is not in the SYNOPSIS")
    if not names_only:
        page_text = squeeze(" ".join(" ".join(s["text"]) for s in sections.values()))
        for paragraph in paragraphs:
            if squeeze(paragraph) not in page_text:
                problems.append(f"the manual page does not say: {paragraph}")

    if problems:
        print(f"{page_path} and `{' '.join(command)}` disagree:", file=sys.stderr)
        for problem in problems:
            print(f"- {problem}", file=sys.stderr)
        return 1
    print(f"{page_path} agrees with --help: {len(options)} options"
          + ("" if names_only else f", {len(paragraphs)} more paragraphs"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
