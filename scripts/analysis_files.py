#!/usr/bin/env python3
"""The production code's files for cppcheck, from a compile database.

    scripts/analysis_files.py BUILD_DIR OUTPUT_DIR FOLDER...

Reads BUILD_DIR/compile_commands.json and writes two databases into
OUTPUT_DIR, for cppcheck --project:

  linux.json    the entries of the files under FOLDER... of the repository
                (the repository is the build's source folder), their include
                folders reduced to the repository's own: cppcheck knows the
                libraries from its descriptions (--library) and would stop at
                their headers' platform checks, and the build's generated
                files (moc's) include Qt's;
  windows.json  every other .cpp file under FOLDER... (those the build does
                not compile: the Windows ones, and a file the build compiles
                as a copy), with the flags most files of its folder have and
                _WIN32, _WIN64 and mingw-w64's own macros defined.

Prints how many files each holds. Fails when the database names none of
the folders' files, so that an analysis never passes on nothing.
"""

import collections
import json
import os
import shlex
import sys

WINDOWS_MACROS = ["-D_WIN32", "-D_WIN64", "-D__MINGW32__", "-D__MINGW64__"]


def arguments(entry):
    if "arguments" in entry:
        return list(entry["arguments"])
    return shlex.split(entry["command"])


def own_flags(args, source, build):
    """The compiler's flags of `args` but the file, the output and the
    include folders outside the repository or inside the build."""
    def own(folder):
        folder = os.path.normpath(folder)
        inside = lambda top: folder == top or folder.startswith(top + os.sep)
        return inside(source) and not inside(build)

    kept = []
    i = 1  # past the compiler
    while i < len(args):
        arg = args[i]
        for option in ("-I", "-isystem", "-iquote"):
            if arg == option or (arg.startswith(option) and len(arg) > len(option)):
                folder = args[i + 1] if arg == option else arg[len(option):]
                i += 2 if arg == option else 1
                if own(folder):
                    kept.append("-I" + folder)
                break
        else:
            if arg in ("-o", "-MF", "-MT", "-MQ"):
                i += 2
                continue
            if arg == "-c" or arg.endswith((".cpp", ".cc", ".cxx")):
                i += 1
                continue
            kept.append(arg)
            i += 1
    return kept


def main():
    build, output, folders = os.path.realpath(sys.argv[1]), sys.argv[2], sys.argv[3:]
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as cache:
        source = next(line.split("=", 1)[1].strip() for line in cache
                      if line.startswith("CMAKE_HOME_DIRECTORY:"))
    source = os.path.realpath(source)
    tops = [os.path.join(source, folder) + os.sep for folder in folders]
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        database = json.load(f)

    linux = {}
    for entry in database:
        file = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if file.startswith(tuple(tops)):
            flags = own_flags(arguments(entry), source, build)
            linux[file] = {"directory": entry["directory"], "file": file,
                           "arguments": [arguments(entry)[0], *flags, "-c", file]}
    if not linux:
        sys.exit(f"analysis_files.py: no file of {', '.join(folders)} in {build}")

    # The flags most of a folder's compiled files have.
    by_folder = collections.defaultdict(collections.Counter)
    for file, entry in linux.items():
        by_folder[os.path.dirname(file)][tuple(entry["arguments"][:-2])] += 1

    windows = []
    for top in tops:
        for folder, _, names in sorted(os.walk(top)):
            for name in sorted(names):
                file = os.path.join(folder, name)
                if not name.endswith(".cpp") or file in linux:
                    continue
                near = folder
                while near not in by_folder and near.startswith(source + os.sep):
                    near = os.path.dirname(near)
                flags = list(by_folder[near].most_common(1)[0][0]) if near in by_folder else [
                    "c++", "-I" + source]
                windows.append({"directory": build, "file": file,
                                "arguments": [*flags, *WINDOWS_MACROS, "-c", file]})

    os.makedirs(output, exist_ok=True)
    for name, entries in (("linux.json", list(linux.values())), ("windows.json", windows)):
        with open(os.path.join(output, name), "w", encoding="utf-8") as f:
            json.dump(entries, f, indent=1)
    print(f"analysis_files.py: {len(linux)} files in the database, {len(windows)} others")


if __name__ == "__main__":
    main()
