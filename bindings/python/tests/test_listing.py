"""Listings through the package give exactly the records the cncfs command prints."""

import pytest

import cncfs
from conftest import CONTROLLER, DRIVE_MAP, as_json_shows, tool_json

# The record's JSON members as the command names them, and the Element fields they become.
FIELDS = {
    "id": "id",
    "name": "name",
    "textId": "text_id",
    "path": "path",
    "logicalPath": "logical_path",
    "accessLevel": "access_level",
    "deviceType": "device_type",
    "kind": "kind",
}


def as_record(element):
    """The element's fields as the command's JSON shows them."""
    record = {member: getattr(element, field) for member, field in FIELDS.items()}
    return {member: as_json_shows(value) if isinstance(value, str) else value
            for member, value in record.items()}


def tool_listings(tool, options):
    """Every listing `cncfs ls --json` gives in a walk: the top level, then each directory's
    children (each id once), keyed by the listed id (None for the top level)."""
    listings = {}
    pending = [None]
    while pending:
        listed = pending.pop(0)
        ids = [] if listed is None else [listed]
        records = tool_json(tool("ls", *ids, *options, "--json"))
        listings[listed] = records
        for record in records:
            if record["kind"] == cncfs.Kind.DIRECTORY and record["id"] not in listings:
                pending.append(record["id"])
    return listings


def package_listings():
    listings = {}
    pending = [None]
    while pending:
        listed = pending.pop(0)
        elements = cncfs.roots() if listed is None else cncfs.children(listed)
        listings[listed] = elements
        for element in elements:
            if element.is_directory and element.id not in listings:
                pending.append(element.id)
    return listings


@pytest.mark.parametrize("drive_map", [DRIVE_MAP, None], ids=["drives.map", "built-in"])
@pytest.mark.parametrize("level", [0, 3])
def test_walk_gives_the_records_of_the_command(tool, level, drive_map):
    options = ["--description", CONTROLLER, "--level", level]
    if drive_map is not None:
        options += ["--drive-map", drive_map]
    expected = tool_listings(tool, options)

    cncfs.set_level(level)
    with cncfs.load(CONTROLLER, drive_map):
        listings = package_listings()

    assert listings.keys() == expected.keys()
    for listed, records in expected.items():
        assert [as_record(e) for e in listings[listed]] == [
            {member: record[member] for member in FIELDS} for record in records], listed
        # The one member an Element leaves out.
        assert all(record["spare"] == "" for record in records)


def flatten_tree(nodes, depth=0):
    for node in nodes:
        yield depth, {member: node[member] for member in FIELDS}
        yield from flatten_tree(node["children"], depth + 1)


# The example, and a description with a directory that has the id of its parent (the library
# would list the parent's children for it without end) and an id that is not UTF-8.
REPEATED_IDS = (b'<dir uuid="D1" type="CF" path="F:\\a">\n'
                b'  <dir uuid="D1" type="CF" path="F:\\a\\b">\n'
                b'    <file uuid="F1" type="CF" path="F:\\a\\b\\x.txt"/>\n'
                b'  </dir>\n'
                b'  <file uuid="F2" type="CF" path="F:\\a\\y.txt"/>\n'
                b'</dir>\n'
                b'<dir uuid="D\xe4" type="CF" path="F:\\\xe4rger">\n'
                b'  <file uuid="F3" type="CF" path="F:\\\xe4rger\\z"/>\n'
                b'</dir>')


@pytest.mark.parametrize("level", [0, 3])
@pytest.mark.parametrize("body", [None, REPEATED_IDS], ids=["example", "repeated-ids"])
def test_walk_follows_the_tree_of_the_command(tool, write_description, level, body):
    description = CONTROLLER if body is None else write_description(body)
    expected = list(flatten_tree(tool_json(
        tool("tree", "--description", description, "--level", level, "--json"))))

    cncfs.set_level(level)
    with cncfs.load(description) as loaded:
        walked = [(depth, as_record(element)) for depth, element in loaded.walk()]

    assert walked == expected


def test_texts_keep_bytes_that_are_not_utf8(write_description):
    with cncfs.load(write_description(REPEATED_IDS)):
        directory = cncfs.roots()[1]
        assert directory.id == "{D\udce4}"
        assert directory.name.encode(cncfs.TEXT_ENCODING, cncfs.TEXT_ERRORS) == b"\xe4rger"
        # The id, encoded back, finds the element again.
        assert [child.id for child in cncfs.children(directory)] == ["{F3}"]
