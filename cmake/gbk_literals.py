#!/usr/bin/env python3
"""GBK string literals for compilers that cannot write them.

GCC and MSVC write the program's literal texts in GBK when told to
(-fexec-charset=GB18030, /execution-charset:.936). Clang writes UTF-8 only,
so for Clang the build compiles a copy of core/texts.cpp in which every
character outside ASCII in a string literal is written as \\x escapes of its
GB18030 bytes (GBK's own bytes for every GBK character): the same bytes,
from a compiler that never converts them.

  gbk_literals.py escape SOURCE OUTPUT   the escaped copy of SOURCE
  gbk_literals.py check SOURCE OUTPUT    a program that compares every text
                                         SOURCE defines with the same text
                                         from the escaped copy compiled
                                         under the namespace pelkora_escaped
                                         (-Dpelkora=pelkora_escaped), byte
                                         for byte, naming those that differ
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


DEFINITION = re.compile(r"^const char(\* const)? (\w+)\[(\d*)\] =")


def defined_texts(source, name):
    """The qualified names of the texts SOURCE defines, each once, in order,
    with the element count of an array of texts (None for a text)."""
    names, namespaces = {}, []
    for number, text in enumerate(source.splitlines(), 1):
        opened = re.match(r"^namespace (\w+) \{", text)
        if opened:
            namespaces.append(opened.group(1))
        elif re.match(r"^\}\s*// namespace", text):
            namespaces.pop()
        elif text.startswith("const "):
            definition = DEFINITION.match(text)
            if not definition:
                fail(f"{name}:{number}: a definition of a form not listed: {text}")
            pointers, own, count = definition.groups()
            if bool(pointers) != bool(count):
                fail(f"{name}:{number}: a definition of a form not listed: {text}")
            names["::".join(namespaces + [own])] = int(count) if count else None
    if not names:
        fail(f"{name}: defines no text")
    return names


def check(source, name):
    """A program that compares every text SOURCE defines, as the program
    has it (namespace pelkora), with the same text compiled from the
    escaped copy under the namespace pelkora_escaped."""
    declarations, compares = [], []
    for qualified, count in defined_texts(source, name).items():
        scope, _, own = qualified.rpartition("::")
        escaped_scope = "pelkora_escaped" + scope[len("pelkora"):]
        if not scope.startswith("pelkora"):
            fail(f"{name}: a text outside the namespace pelkora: {qualified}")
        if count is None:
            declarations.append(f"namespace {escaped_scope} {{ extern const char {own}[]; }}")
            compares.append(f'  Compare("{qualified}", {qualified}, {escaped_scope}::{own});')
        else:
            declarations.append(
                f"namespace {escaped_scope} {{ extern const char* const {own}[{count}]; }}")
            compares += [
                f'  Compare("{qualified}[{k}]", {qualified}[{k}], {escaped_scope}::{own}[{k}]);'
                for k in range(count)
            ]
    return f"""\
// Generated by cmake/gbk_literals.py from
// {name}.
// Compares every text defined there, as the program has it, with the same
// text compiled from the escaped copy (namespace pelkora_escaped), byte for
// byte.
#include <cstdio>
#include <cstring>

#include "core/texts.h"

{chr(10).join(declarations)}

namespace {{

int compared = 0;
int differ = 0;

void PutBytes(const char* label, const char* text) {{
  std::printf("  %s", label);
  for (const char* p = text; *p != 0; ++p) {{
    std::printf(" %02X", static_cast<unsigned>(static_cast<unsigned char>(*p)));
  }}
  std::printf("\\n");
}}

void Compare(const char* name, const char* expected, const char* escaped) {{
  ++compared;
  if (std::strcmp(expected, escaped) == 0) return;
  ++differ;
  std::printf("%s differs:\\n", name);
  PutBytes("GBK literal:", expected);
  PutBytes("escaped:    ", escaped);
}}

}}  // namespace

int main() {{
{chr(10).join(compares)}
  std::printf("%d of %d texts differ\\n", differ, compared);
  return differ == 0 ? 0 : 1;
}}
"""


def main(argv):
    if len(argv) != 4 or argv[1] not in ("escape", "check"):
        fail("usage: gbk_literals.py escape|check SOURCE OUTPUT")
    command, first, second = argv[1:]
    with open(first, encoding="utf-8") as f:
        source = f.read()
    if command == "escape":
        result = f'#line 1 "{first}"\n' + escape(source, first)
    else:
        result = check(source, first)
    with open(second, "w", encoding="utf-8", newline="\n") as f:
        f.write(result)


if __name__ == "__main__":
    main(sys.argv)
