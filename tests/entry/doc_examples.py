"""Every C and C++ example of the README and of docs/*.md compiles without a
warning against the public headers and runs on a frame without an error.

The examples are fragments: a block's #include lines and the functions it
defines (from a line at the left margin that opens a brace to the line that
is a lone closing brace) go to file scope, everything else becomes the body
of main, after a prelude that gives the names the pages use: rows, columns
and raw (a type-1 or type-2 frame), record (a parameter record long enough
for either type) and, in C++, values (the six settings) and out (room for
either picture); the block's own names may hide them. A block runs once;
what it writes to stderr, but for progress reports, is a failure. The line
before a block may say <!-- example: skip (why) --> to leave it out.

Usage: doc_examples.py --root DIR --cc CC --cxx CXX --include DIR
                       --library LIB --threads-library LIB --work DIR
"""

import argparse
import pathlib
import re
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from doc_blocks import fenced_blocks  # noqa: E402

SKIP = re.compile(r"^skip \((.+)\)$")
LANGUAGES = {"c": "c", "cpp": "c++"}
PROGRESS = re.compile(r"\r?\d+/\d+ rows")

PRELUDE = {
    "c": """#include <rawdev/rawdev.h>
#include <stdio.h>
#include <stdlib.h>
""",
    "c++": """#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <span>
#include <vector>
#include <rawdev/threads.hpp>
""",
}

MAIN = {
    "c": """int main(void) {
  static int16_t frame[40 * 64];
  static unsigned char bytes[RAWDEV_TYPE2_PARAMS_SIZE];
  const int16_t *raw = frame;
  const void *record = bytes;
  int rows = 40, columns = 64;
  int i;
  for (i = 0; i < rows * columns; ++i) frame[i] = (int16_t)(i * 37 % 4096);
  (void)raw; (void)record; (void)rows; (void)columns;
""",
    "c++": """int main() {
  const int rows = 40, columns = 64;
  std::vector<std::int16_t> raw(rows * columns);
  for (std::size_t i = 0; i < raw.size(); ++i)
    raw[i] = static_cast<std::int16_t>(i * 37 % 4096);
  const std::vector<std::uint8_t> record(RAWDEV_TYPE2_PARAMS_SIZE);
  const rawdev::settings values{128, 128, 0, 0, 256, 128};
  std::vector<std::int16_t> out(
      rawdev::output_samples(rawdev::sensor::type1, rows, columns));
  (void)values;
""",
}


def blocks_of(page):
    """(line, language, code) of each C and C++ block not marked skip."""
    return [(line, LANGUAGES[language], body)
            for line, language, body, marker in fenced_blocks(page)
            if language in LANGUAGES
            and not (marker is not None and SKIP.match(marker))]


def program(language, body):
    """The block as a whole program."""
    file_scope, statements, inside = [], [], False
    for line in body:
        if inside:
            file_scope.append(line)
            inside = line != "}"
        elif line.startswith("#include"):
            file_scope.append(line)
        elif re.match(r"^[A-Za-z].*\{\s*$", line):
            file_scope.append(line)
            inside = True
        else:
            statements.append(line)
    return (PRELUDE[language] + "\n".join(file_scope) + "\n" +
            MAIN[language] + "{\n" + "\n".join(statements) +
            "\n}\n  return 0;\n}\n")


def main():
    parser = argparse.ArgumentParser()
    for option in ("root", "cc", "cxx", "include", "library",
                   "threads-library", "work"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()
    root = pathlib.Path(args.root)
    work = pathlib.Path(args.work)
    work.mkdir(parents=True, exist_ok=True)
    library = pathlib.Path(args.library)
    warnings = ["-Wall", "-Wextra", "-pedantic", "-Werror"]
    command = {
        "c": [args.cc, "-std=c99", *warnings],
        "c++": [args.cxx, "-std=c++20", *warnings],
    }
    libraries = {
        "c": [str(library)],
        "c++": [args.threads_library, str(library), "-pthread"],
    }
    pages = [root / "README.md", *sorted((root / "docs").glob("*.md"))]
    failures, count = [], 0
    for page in pages:
        for line, language, body in blocks_of(page):
            count += 1
            name = f"{page.relative_to(root)}:{line}"
            stem = work / re.sub(r"[/:.]", "_", name)
            source = stem.with_suffix(".c" if language == "c" else ".cpp")
            source.write_text(program(language, body))
            built = subprocess.run(
                command[language] + ["-I", args.include, str(source), "-o",
                                     str(stem)] + libraries[language] +
                [f"-Wl,-rpath,{library.parent}"],
                capture_output=True, text=True)
            if built.returncode != 0:
                failures.append(f"{name} does not compile ({source}):\n"
                                f"{built.stderr}")
                continue
            ran = subprocess.run([str(stem)], capture_output=True, text=True,
                                 timeout=60)
            errors = PROGRESS.sub("", ran.stderr).strip()
            if ran.returncode != 0 or errors:
                failures.append(f"{name} exits {ran.returncode}: {errors}")
    if count == 0:
        failures.append("no C or C++ examples found")
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
