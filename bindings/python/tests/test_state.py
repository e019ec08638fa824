"""Loading, unloading, levels and the errors of the listings."""

import contextlib
import ctypes

import pytest

import cncfs
from cncfs import _api, _native
from conftest import CONTROLLER, DRIVE_MAP

# At level 3 (user) nothing of it is visible, at level 0 one directory, with no visible child.
SYSTEM_ONLY = (b'<dir uuid="S1" type="CF" attr="system" path="F:\\sys">\n'
               b'  <file uuid="S2" type="CF" attr="system" path="F:\\sys\\a"/>\n'
               b'  <file uuid="S3" type="CF" attr="oem_high" path="F:\\sys\\b"/>\n'
               b'</dir>')


def library_roots():
    """What the library itself lists at the top level: its result code and record count."""
    functions = _native.functions()
    array = _native.RecordArray()
    count = ctypes.c_int(0)
    code = functions.GetRootElements(ctypes.byref(array), ctypes.byref(count))
    if array:
        functions.ReleaseElementArray(ctypes.byref(array), count.value)
    return code, count.value


@pytest.mark.parametrize("fail", [False, True], ids=["ends", "raises"])
def test_context_manager_unloads(fail):
    with pytest.raises(RuntimeError) if fail else contextlib.nullcontext():
        with cncfs.load(CONTROLLER, DRIVE_MAP) as description:
            assert description.loaded and library_roots()[1] > 0
            if fail:
                raise RuntimeError
    assert not description.loaded
    assert library_roots() == (-1, 0)
    with pytest.raises(cncfs.NotLoadedError):
        cncfs.roots()
    with pytest.raises(cncfs.NotLoadedError):
        description.roots()
    description.close()  # again: nothing to do


def test_a_second_load_replaces_the_first(write_description):
    other = write_description(SYSTEM_ONLY)
    cncfs.set_level(0)
    with cncfs.load(CONTROLLER) as first:
        with cncfs.load(other) as second:
            assert not first.loaded
            with pytest.raises(cncfs.NotLoadedError):
                first.children("{S1}")
            first.close()  # the replaced one leaves the current load alone
            assert [e.id for e in cncfs.roots()] == [e.id for e in second.roots()] == ["{S1}"]
        assert not second.loaded
        assert library_roots() == (-1, 0)


@pytest.mark.parametrize("content", [b"", b"<root><dir uuid="], ids=["empty", "broken"])
def test_a_description_that_does_not_load_raises(tmp_path, content):
    path = tmp_path / "description.xml"
    path.write_bytes(content)
    earlier = cncfs.load(CONTROLLER)
    with pytest.raises(cncfs.LoadError) as raised:
        cncfs.load(path, DRIVE_MAP)
    assert raised.value.code == 0
    assert (raised.value.description, raised.value.drive_map) == (str(path), str(DRIVE_MAP))
    # The failed load replaced the earlier one: nothing is listed.
    assert not earlier.loaded
    assert library_roots() == (-1, 0)
    with pytest.raises(cncfs.NotLoadedError):
        cncfs.roots()


@pytest.mark.parametrize("path", [f"{CONTROLLER}\0x", b"examples\0/controller.xml"])
def test_a_path_with_a_null_character_is_refused(path):
    with pytest.raises(ValueError):
        cncfs.load(path)


def test_levels_choose_what_is_visible(write_description):
    with cncfs.load(write_description(SYSTEM_ONLY)):
        assert cncfs.roots() == []  # the library's -1: loaded, nothing visible
        assert cncfs.set_level(cncfs.AccessLevel.SYSTEM) == 0
        [directory] = cncfs.roots()
        assert directory.is_directory and not directory.is_file
        assert directory.access_level == cncfs.AccessLevel.SYSTEM
        assert [e.id for e in cncfs.children(directory)] == ["{S2}", "{S3}"]
        assert all(e.is_file for e in cncfs.children(directory))
        cncfs.set_level(cncfs.AccessLevel.OEM_LOW)
        assert cncfs.roots() == []
    # The level stays across loads.
    with cncfs.load(write_description(SYSTEM_ONLY)):
        assert cncfs.roots() == []


@pytest.mark.parametrize("level, error", [("0", TypeError), (0.0, TypeError), (True, TypeError),
                                          (2**31, ValueError), (-2**31 - 1, ValueError)])
def test_set_level_refuses_what_is_not_a_c_int(level, error):
    with pytest.raises(error):
        cncfs.set_level(level)


@pytest.mark.parametrize("element_id, children", [
    ("{1A2B0001-0000-4000-8000-000000000001}", ["{1A2B0001-0000-4000-8000-000000000002}"]),
    ("{1A2B0001-0000-4000-8000-000000000002}", []),  # a file
    ("{1A2B0001-0000-4000-8000-000000000003}", []),  # a directory without children
    # The braces left out, or one of them, as the command takes an id.
    ("1A2B0001-0000-4000-8000-000000000001", ["{1A2B0001-0000-4000-8000-000000000002}"]),
    ("{1A2B0001-0000-4000-8000-000000000001", ["{1A2B0001-0000-4000-8000-000000000002}"]),
    ("1A2B0001-0000-4000-8000-000000000001}", ["{1A2B0001-0000-4000-8000-000000000002}"]),
])
def test_children_of_an_element(element_id, children):
    with cncfs.load(CONTROLLER):
        assert [e.id for e in cncfs.children(element_id)] == children


@pytest.mark.parametrize("element_id, looked_up, error", [
    ("{00000000-0000-0000-0000-000000000000}", "{00000000-0000-0000-0000-000000000000}",
     cncfs.UnknownElementError),
    ("00000000-0000-0000-0000-000000000000", "{00000000-0000-0000-0000-000000000000}",
     cncfs.UnknownElementError),
    ("", "{}", cncfs.UnknownElementError),
    ("{1A2B0001-0000-4000-8000-000000000001}\0", None, ValueError),
    (42, None, TypeError),
])
def test_children_of_what_is_no_element_raise(element_id, looked_up, error):
    with cncfs.load(CONTROLLER):
        with pytest.raises(error) as raised:
            cncfs.children(element_id)
    if error is cncfs.UnknownElementError:
        assert raised.value.code == -1 and raised.value.id == looked_up
        assert isinstance(raised.value, LookupError)


def test_every_array_is_released(monkeypatch):
    """Each array a query hands out is given back once, with its count, also when copying the
    records out fails."""
    functions = _native.functions()
    handed_out = []
    released = []

    def handing_out(query):
        def call(*arguments):
            code = query(*arguments)
            array, count = arguments[-2]._obj, arguments[-1]._obj
            if array:
                handed_out.append((ctypes.addressof(array.contents), count.value))
            return code
        return call

    def release(records, count):
        released.append((ctypes.addressof(records._obj.contents), count))
        return real_release(records, count)

    real_release = functions.ReleaseElementArray
    monkeypatch.setattr(functions, "GetRootElements", handing_out(functions.GetRootElements))
    monkeypatch.setattr(functions, "GetElements", handing_out(functions.GetElements))
    monkeypatch.setattr(functions, "ReleaseElementArray", release)

    cncfs.set_level(0)
    with cncfs.load(CONTROLLER, DRIVE_MAP) as description:
        walked = list(description.walk())
        assert len(handed_out) > 1 and released == handed_out

        def failing(record):
            raise MemoryError

        monkeypatch.setattr(_api, "_element", failing)
        with pytest.raises(MemoryError):
            cncfs.children(walked[0][1])
    assert len(released) == len(handed_out) and released == handed_out
