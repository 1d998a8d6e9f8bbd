#!/usr/bin/env python3
"""GBK string literals, written the same way for every compiler.

The program's literal texts (core/texts.cpp) are GBK byte strings. The
build compiles a copy of that file in which every character outside ASCII in
a string literal is written as \\x escapes of its GB18030 bytes (GBK's own
bytes for every GBK character): the same bytes from GCC, MinGW, Clang and
MSVC, none of which converts an escape.

  gbk_literals.py SOURCE OUTPUT   the escaped copy of SOURCE
"""

import re
import sys

HEX_DIGITS = set("0123456789abcdefABCDEF")


def fail(message):
    sys.exit(f"gbk_literals.py: {message}")


def escape(source, name):
    """The source with its string literals' non-ASCII characters escaped.

    Comments and everything outside literals stay as they are, line for
    line, so that a diagnostic's line number holds for the original.
    """
    out = []
    i, n, line = 0, len(source), 1
    while i < n:
        c = source[i]
        if source.startswith("//", i):
            end = source.find("\n", i)
            end = n if end < 0 else end
            out.append(source[i:end])
            i = end
        elif source.startswith("/*", i):
            end = source.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(source[i:end])
            line += source.count("\n", i, end)
            i = end
        elif c == '"' or (c == "'" and not (i > 0 and source[i - 1] in HEX_DIGITS)):
            # (a quote after a digit separates the digits of a number)
            prefix = re.search(r"(u8|u|U|L)?R?$", source[max(0, i - 3) : i]).group(0)
            if prefix.endswith("R"):
                fail(f"{name}:{line}: raw string literals are not supported here")
            end = i + 1
            while end < n and source[end] != c:
                if source[end] == "\n":
                    fail(f"{name}:{line}: literal without its closing quote")
                end += 2 if source[end] == "\\" else 1
            body = source[i + 1 : end]
            if not body.isascii():
                if c == "'" or prefix:
                    fail(f"{name}:{line}: only plain string literals may hold GBK texts")
                out.append(c + escape_body(body) + c)
            else:
                out.append(source[i : end + 1])
            i = end + 1
        else:
            if c == "\n":
                line += 1
            out.append(c)
            i += 1
    return "".join(out)


def escape_body(body):
    """A literal's body with its non-ASCII characters as \\x escapes; where a
    hex digit follows an escape the literal is closed and opened again, as
    the digit would otherwise continue the escape."""
    out = []
    escaped_last = False
    for c in body:
        if c.isascii():
            if escaped_last and c in HEX_DIGITS:
                out.append('" "')
            out.append(c)
            escaped_last = False
        else:
            out.append("".join(f"\\x{b:02X}" for b in c.encode("gb18030")))
            escaped_last = True
    return "".join(out)


def main(argv):
    if len(argv) != 3:
        fail("usage: gbk_literals.py SOURCE OUTPUT")
    source, output = argv[1:]
    with open(source, encoding="utf-8") as f:
        text = f.read()
    with open(output, "w", encoding="utf-8", newline="\n") as f:
        f.write(f'#line 1 "{source}"\n' + escape(text, source))


if __name__ == "__main__":
    main(sys.argv)
