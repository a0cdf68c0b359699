"""Every shell and Python example of the README and of docs/*.md runs as
written, so that the pages cannot drift from the program and the package.

Fenced blocks marked sh, bash or python are examples; other fences (c, cpp,
text, none) are not run. A block runs in a folder of its page, after the
page's earlier blocks, with the rawdev program on the PATH and this Python
first on it, HOME in a scratch folder, and in the folder the demo mosaics
(raw/demo-type1.pgm, raw/demo-type2.pgm), the built-in records
(records/default-type1.rec, records/default-type2.rec) and a small camera
file (camera.dng). Shell blocks run under bash -euo pipefail; a Python block
of >>> lines is a doctest (its output must match; the page's doctests share
their names), another Python block runs as a script. The line before a
block may say otherwise:

    <!-- example: skip (why it cannot run here) -->
    <!-- example: from the repository root -->   (runs there instead)
"""

import dataclasses
import doctest
import io
import os
import pathlib
import re
import subprocess
import sys

import numpy as np
import pytest

from conftest import ROOT, write_dng

sys.path.insert(0, str(ROOT / "tests"))
from doc_blocks import fenced_blocks  # noqa: E402

PAGES = [ROOT / "README.md", *sorted((ROOT / "docs").glob("*.md"))]
LANGUAGES = {"sh": "shell", "bash": "shell", "python": "python"}
SKIP = re.compile(r"^skip \((.+)\)$")
FROM_ROOT = "from the repository root"
TIMEOUT = 300


@dataclasses.dataclass
class Example:
    page: pathlib.Path
    line: int  # of the opening fence, from 1
    kind: str  # "shell" or "python"
    code: str
    skip: str = ""  # why it does not run, when marked so
    from_root: bool = False

    @property
    def name(self):
        return f"{self.page.relative_to(ROOT)}:{self.line}"


def examples_of(page):
    """The sh and python blocks of a Markdown page, with their markers."""
    found = []
    for line, language, body, marker in fenced_blocks(page):
        if language not in LANGUAGES:
            continue
        example = Example(page, line, LANGUAGES[language],
                          "\n".join(body) + "\n")
        if marker is not None:
            skip = SKIP.match(marker)
            if skip:
                example.skip = skip.group(1)
            elif marker == FROM_ROOT:
                example.from_root = True
            else:
                raise ValueError(
                    f"{page}:{line - 1}: unknown marker <!-- example: "
                    f"{marker} -->; write <!-- example: skip (why) --> or "
                    f"<!-- example: {FROM_ROOT} -->")
        found.append(example)
    return found


EXAMPLES = [example for page in PAGES for example in examples_of(page)]


@pytest.fixture(scope="module")
def page_folders(tmp_path_factory, tool_path):
    """A prepared folder per page, made when its first example runs."""
    bin_folder = tmp_path_factory.mktemp("bin")
    (bin_folder / "rawdev").symlink_to(tool_path)
    folders = {}

    def folder_of(page):
        if page not in folders:
            folder = tmp_path_factory.mktemp(page.stem)
            subprocess.run([str(tool_path), "demo", "-q", "-o",
                            folder / "pictures", "--write-mosaics",
                            folder / "raw", "--write-records",
                            folder / "records"], check=True,
                           capture_output=True)
            rng = np.random.default_rng(1)
            write_dng(folder / "camera.dng",
                      rng.integers(256, 16000, (120, 160), dtype=np.uint16))
            folders[page] = (folder, {})
        return folders[page]

    path = os.pathsep.join([str(bin_folder), str(pathlib.Path(
        sys.executable).parent), os.environ.get("PATH", "")])
    home = tmp_path_factory.mktemp("home")
    return folder_of, dict(os.environ, PATH=path, HOME=str(home))


def ran(command, folder, environment, example):
    result = subprocess.run(command, cwd=folder, env=environment,
                            capture_output=True, text=True, timeout=TIMEOUT)
    assert result.returncode == 0, (
        f"{example.name} failed with status {result.returncode}:\n"
        f"{example.code}\nstdout:\n{result.stdout}\nstderr:\n{result.stderr}")


@pytest.mark.parametrize("example", EXAMPLES, ids=[e.name for e in EXAMPLES])
def test_example_runs_as_written(example, page_folders, monkeypatch):
    if example.skip:
        pytest.skip(example.skip)
    folder_of, environment = page_folders
    folder, names = folder_of(example.page)
    if example.from_root:
        folder = ROOT
    if example.kind == "shell":
        ran(["bash", "-euo", "pipefail", "-c", example.code], folder,
            environment, example)
    elif example.code.lstrip().startswith(">>>"):
        monkeypatch.chdir(folder)
        test = doctest.DocTestParser().get_doctest(
            example.code, names, example.name, str(example.page), example.line)
        report = io.StringIO()
        runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
        runner.run(test, out=report.write, clear_globs=False)
        assert runner.failures == 0, report.getvalue()
    else:
        script = folder_of(example.page)[0] / f"example-{example.line}.py"
        script.write_text(example.code)
        ran([sys.executable, str(script)], folder, environment, example)


