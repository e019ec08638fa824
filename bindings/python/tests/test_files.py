"""What a load refuses before the library sees the files: what the cncfs command refuses, with
its messages."""

import struct

import pytest

import cncfs
from conftest import CONTROLLER, DRIVE_MAP, EXAMPLES

MAP = DRIVE_MAP.read_bytes()
(COUNT,) = struct.unpack_from("<I", MAP, 4)


def refused_drive_map(path):
    """Loads the example with path as its drive map, which is to be refused before anything is
    loaded; returns the error."""
    earlier = cncfs.load(CONTROLLER)
    with pytest.raises(cncfs.NotADriveMapError) as raised:
        cncfs.load(CONTROLLER, path)
    assert earlier.loaded  # nothing was loaded: the earlier load stays
    assert isinstance(raised.value, ValueError) and isinstance(raised.value, cncfs.CncfsError)
    assert raised.value.path == str(path)
    return raised.value


TABLE_MESSAGE = ("'{0}' is not a drive-map file: it is a drive-map table; turn it into a "
                 "drive-map file with cncfs drive-map make '{0}' OUT")


@pytest.mark.parametrize("content, message", [
    (b"", "'{0}' is not a drive-map file: it is empty"),
    (b"n: /nckfs\n", TABLE_MESSAGE),
    (b"# the drives\n\n \t\nn:\t/nckfs\r\nc: ./\n", TABLE_MESSAGE),
    ((EXAMPLES / "drives.txt").read_bytes(), TABLE_MESSAGE),
], ids=["empty", "one-line table", "table after comments and blanks", "examples/drives.txt"])
def test_an_empty_file_or_a_table_is_not_a_drive_map(tmp_path, monkeypatch, tool_refusal, content,
                                                      message):
    # The path as given, relative to the working directory, is the one the message names.
    monkeypatch.chdir(tmp_path)
    (tmp_path / "drives.txt").write_bytes(content)
    assert str(refused_drive_map("drives.txt")) == message.format("drives.txt")
    assert tool_refusal("ls", CONTROLLER, "--drive-map", "drives.txt",
                        cwd=tmp_path) == message.format("drives.txt")


def patched(offset, replacement):
    return MAP[:offset] + replacement + MAP[offset + len(replacement):]


@pytest.mark.parametrize("content", [
    MAP[:5],                                  # shorter than a map's beginning
    MAP[:-1],                                 # the last value cut short
    patched(4, struct.pack("<I", COUNT + 1)),  # one entry more than the file holds
    patched(16, b"\0"),                       # a NUL inside the first key
    b"one-word-without-a-value\n",             # text, but no table: the key has no value
    b"n: /nckfs\0\n",                          # a NUL byte: no table
], ids=["short", "cut", "count", "nul", "no value", "text with nul"])
def test_another_file_is_refused_as_the_command_refuses_it(tmp_path, monkeypatch, tool_refusal,
                                                           content):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "other.map").write_bytes(content)
    error = refused_drive_map("other.map")
    assert str(error).startswith("'other.map' is not a drive-map file: ")
    assert str(error) == tool_refusal("ls", "--description", CONTROLLER, "--drive-map",
                                      "other.map", cwd=tmp_path)


def test_a_drive_map_file_loads(tmp_path):
    # The example's map, and a map of no entries, which is no empty file.
    (tmp_path / "none.map").write_bytes(struct.pack("<II", 0, 0))
    for drive_map in (DRIVE_MAP, tmp_path / "none.map"):
        with cncfs.load(CONTROLLER, drive_map) as description:
            assert description.roots()


@pytest.mark.parametrize("options, error", [
    (["missing.xml"], FileNotFoundError),
    ([CONTROLLER, "missing.map"], FileNotFoundError),
    (["."], IsADirectoryError),
    ([CONTROLLER, "."], IsADirectoryError),
], ids=["description", "drive map", "directory", "directory as drive map"])
def test_a_file_that_cannot_be_opened_raises_what_the_system_says(tmp_path, monkeypatch,
                                                                  tool_refusal, options, error):
    monkeypatch.chdir(tmp_path)
    earlier = cncfs.load(CONTROLLER)
    with pytest.raises(error) as raised:
        cncfs.load(*options)
    assert earlier.loaded
    arguments = ["--description", options[0]]
    if len(options) > 1:
        arguments += ["--drive-map", options[1]]
    assert str(raised.value) == tool_refusal("ls", *arguments, cwd=tmp_path)
    assert isinstance(raised.value, OSError) and raised.value.errno is not None


@pytest.mark.parametrize("which", ["description", "drive map"])
def test_a_path_longer_than_the_library_opens_is_refused(tmp_path, tool_refusal, which):
    long = tmp_path / ("d" * 150) / ("f" * 150)
    long.parent.mkdir()
    long.write_bytes(CONTROLLER.read_bytes() if which == "description" else MAP)
    options = [long] if which == "description" else [CONTROLLER, long]
    with pytest.raises(OSError) as raised:
        cncfs.load(*options)
    arguments = ["--description", options[0]]
    if len(options) > 1:
        arguments += ["--drive-map", options[1]]
    assert str(raised.value) == tool_refusal("ls", *arguments)
    assert "its path is longer than 259 characters" in str(raised.value)
