"""Shared fixtures: the project's example files, the cncfs command and a clean library state.

The tests use the package as installed (not its sources) and the library CNCFS_LIBRARY names;
scripts/test-python.sh sets both up. CNCFS_TOOL may name the cncfs command, which is otherwise
taken from the project's default build.
"""

import json
import os
import subprocess
from pathlib import Path

import pytest

import cncfs

PROJECT = Path(__file__).resolve().parents[3]
EXAMPLES = PROJECT / "examples"
CONTROLLER = EXAMPLES / "controller.xml"
DRIVE_MAP = EXAMPLES / "drives.map"


@pytest.fixture(scope="session")
def tool():
    """Runs the cncfs command with arguments; returns its standard output as bytes."""
    path = Path(os.environ.get("CNCFS_TOOL", PROJECT / "build/default/tools/cncfs"))
    if not os.access(path, os.X_OK):
        pytest.fail(f"the cncfs command {path} is not built (or set CNCFS_TOOL)")

    def run(*arguments):
        return subprocess.run([str(path), *map(str, arguments)], check=True,
                              stdout=subprocess.PIPE).stdout

    return run


@pytest.fixture(scope="session")
def tool_refusal():
    """Runs the cncfs command with arguments that it is to refuse; returns its one-line message
    without the command's name."""
    path = Path(os.environ.get("CNCFS_TOOL", PROJECT / "build/default/tools/cncfs"))

    def run(*arguments, cwd=None):
        done = subprocess.run([str(path), *map(str, arguments)], cwd=cwd,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        assert done.returncode == 1, done.stderr
        lines = done.stderr.decode("utf-8").splitlines()
        assert len(lines) == 1 and lines[0].startswith("cncfs: "), lines
        return lines[0][len("cncfs: "):]

    return run


def tool_json(output):
    """The command's JSON output, which is always valid UTF-8."""
    return json.loads(output.decode("utf-8"))


def as_json_shows(text):
    """A text of the package as the command's JSON shows it: the library's bytes, with each run
    that forms no UTF-8 character replaced by U+FFFD."""
    return text.encode(cncfs.TEXT_ENCODING, cncfs.TEXT_ERRORS).decode("utf-8", "replace")


@pytest.fixture(autouse=True)
def clean_state():
    """Each test starts and ends with nothing loaded and the library's default level."""
    cncfs.unload()
    cncfs.set_level(cncfs.AccessLevel.USER)
    yield
    cncfs.unload()
    cncfs.set_level(cncfs.AccessLevel.USER)


@pytest.fixture
def write_description(tmp_path):
    """Writes a small description (bytes, so that any byte can be given) and returns its path."""

    def write(body, name="description.xml"):
        path = tmp_path / name
        path.write_bytes(b"<root>\n" + body + b"\n</root>\n")
        return path

    return write
