"""The fenced code blocks of a Markdown page, for the tests that compile or
run the README's and the docs' examples.

The last non-blank line before a block may say <!-- example: ... --> of it.
"""

import re

FENCE = re.compile(r"^(\s*)```(\S*)\s*$")
MARKER = re.compile(r"^<!-- example: (.*) -->$")


def fenced_blocks(page):
    """(line, language, body, marker) of each fenced block of page: the line
    of its opening fence from 1, the fence's language ("" for none), the lines
    between the fences without the fence's indent, and what the line before
    the block says in <!-- example: ... -->, or None."""
    lines = page.read_text().splitlines()
    found, i = [], 0
    while i < len(lines):
        fence = FENCE.match(lines[i])
        if not fence:
            i += 1
            continue
        indent, language = fence.groups()
        end = i + 1
        while end < len(lines) and not FENCE.match(lines[end]):
            end += 1
        before = next((lines[k].strip() for k in range(i - 1, -1, -1)
                       if lines[k].strip()), "")
        marker = MARKER.match(before)
        body = [line[len(indent):] for line in lines[i + 1:end]]
        found.append((i + 1, language, body,
                      marker.group(1) if marker else None))
        i = end + 1
    return found
