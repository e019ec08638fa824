"""The safe layer over the six functions: loads, levels and listings as Python objects."""

from __future__ import annotations

import ctypes
import enum
import os
import threading
from dataclasses import dataclass
from typing import Callable, Iterator, List, Optional, Tuple, Union

from . import _files, _native
from ._errors import CncfsError, LoadError, NotLoadedError, UnknownElementError

#: How the library's texts are decoded. The library treats texts as bytes and passes them on
#: as the description has them; descriptions are normally UTF-8. Any other byte is kept as a lone
#: surrogate, so no text fails to decode and an id encodes back to exactly the bytes the library
#: gave, which is what it needs to find the element again.
TEXT_ENCODING = "utf-8"
TEXT_ERRORS = "surrogateescape"

PathArgument = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


class AccessLevel(enum.IntEnum):
    """The access levels of ``SetAccLvl`` and of the records (lower is more privileged)."""

    SYSTEM = 0
    OEM_HIGH = 1
    OEM_LOW = 2
    USER = 3
    NONE = 7  # an element without a level: visible at every level


class DeviceType(enum.IntEnum):
    """The device types of the records."""

    VIRT = 0  # also every type without a number of its own
    CF = 1
    USB = 2
    NCK = 3
    PLC = 4
    RS232 = 5


class Kind(enum.IntEnum):
    """The kinds of the records."""

    DIRECTORY = 1
    FILE = 2


@dataclass(frozen=True)
class Element:
    """One listed element, copied out of the library's record.

    The integer fields hold what the library gave, compare them with :class:`AccessLevel`,
    :class:`DeviceType` and :class:`Kind`. The record's ``spare`` text is always empty and is
    left out.
    """

    id: str
    """``"{" + uuid + "}"``: what :func:`children` takes."""
    name: str
    """The last component of the element's path."""
    text_id: str
    """The text id for display; empty when the element has none."""
    path: str
    """Where the element lives on the controller."""
    logical_path: str
    """``"/" + text id`` for each level from the top-level element down."""
    access_level: int
    device_type: int
    kind: int

    @property
    def is_directory(self) -> bool:
        """Whether the element is a directory (or a container), which may have children."""
        return self.kind == Kind.DIRECTORY

    @property
    def is_file(self) -> bool:
        """Whether the element is a file."""
        return self.kind == Kind.FILE

    @property
    def label(self) -> str:
        """What to show for the element: its name, its text id when it has no name, else its
        id."""
        return self.name or self.text_id or self.id


ElementOrId = Union[Element, str]

# What this module loaded last into the library's one state: the open Description, or None when
# nothing is loaded. The lock makes a load or unload and this record of it one step, and keeps it
# so while a listing runs.
_lock = threading.RLock()
_current: Optional["Description"] = None


def _text(pointer: Optional[int]) -> str:
    if not pointer:
        return ""
    return ctypes.string_at(pointer).decode(TEXT_ENCODING, TEXT_ERRORS)


def _element(record: _native.ElementInfo) -> Element:
    return Element(
        id=_text(record.id),
        name=_text(record.name),
        text_id=_text(record.textId),
        path=_text(record.path),
        logical_path=_text(record.logicalPath),
        access_level=record.accessLevel,
        device_type=record.deviceType,
        kind=record.kind,
    )


def _take(functions: _native.Functions,
          query: Callable[[object, object], int]) -> Tuple[int, List[Element]]:
    """Runs a query that may hand out an array; returns its result code and the records copied
    out. The array is given back whatever happens while copying."""
    array = _native.RecordArray()
    count = ctypes.c_int(0)
    code = query(ctypes.byref(array), ctypes.byref(count))
    try:
        if code != 0 or not array:
            return code, []
        return code, [_element(array[i]) for i in range(count.value)]
    finally:
        if array:
            functions.ReleaseElementArray(ctypes.byref(array), count.value)


def _encode_path(path: PathArgument) -> bytes:
    name = os.fspath(path)
    if isinstance(name, bytes):
        raw = name
    elif os.name == "nt":
        # The DLL opens files with the C runtime's narrow functions: the ANSI code page.
        raw = name.encode("mbcs")
    else:
        raw = os.fsencode(name)
    if b"\0" in raw:
        raise ValueError(f"embedded null character in path {path!r}")
    return raw


def _id_of(element: ElementOrId) -> str:
    if isinstance(element, Element):
        return element.id
    if isinstance(element, str):
        # As the command takes it: the braces of "{uuid}" may be left out.
        if not element.startswith("{"):
            element = "{" + element
        if len(element) < 2 or not element.endswith("}"):
            element += "}"
        return element
    raise TypeError(f"an Element or an id text is needed, not {type(element).__name__}")


def _roots() -> List[Element]:
    functions = _native.functions()
    code, records = _take(functions, functions.GetRootElements)
    if code == -1:
        return []  # something is loaded (the caller checked), so nothing is visible
    if code != 0:
        raise CncfsError(f"GetRootElements returned {code}", code)
    return records


def _children(element: ElementOrId) -> List[Element]:
    element_id = _id_of(element)
    raw = element_id.encode(TEXT_ENCODING, TEXT_ERRORS)
    if b"\0" in raw:
        raise ValueError(f"embedded null character in id {element_id!r}")
    functions = _native.functions()
    text = ctypes.c_char_p(raw)
    code, records = _take(
        functions,
        lambda array, count: functions.GetElements(ctypes.byref(text), array, count))
    if code == -1:
        raise UnknownElementError(element_id, code)
    if code != 0:
        raise CncfsError(f"GetElements returned {code} for the id {element_id!r}", code)
    return records


def _walk(list_roots: Callable[[], List[Element]],
          list_children: Callable[[Element], List[Element]]) -> Iterator[Tuple[int, Element]]:
    # The library looks an id up as the first element that has it: a second directory with that
    # id would list the first one's children again, and one with the id of an ancestor would do
    # so without end. Each directory id is therefore expanded once.
    expanded = set()
    stack = [iter(list_roots())]
    while stack:
        element = next(stack[-1], None)
        if element is None:
            stack.pop()
            continue
        yield len(stack) - 1, element
        if element.is_directory and element.id not in expanded:
            expanded.add(element.id)
            stack.append(iter(list_children(element)))


class Description:
    """A description loaded into the library, as :func:`load` returns it.

    The library keeps one state per process, so only the Description loaded last is open:
    a later :func:`load` replaces it (it then lists nothing and raises :class:`NotLoadedError`),
    and :meth:`close` of a replaced one leaves the newer load alone. Used as a context manager,
    it is closed on exit.
    """

    def __init__(self, description: str, drive_map: Optional[str]) -> None:
        self.description = description
        """The description file, as given to :func:`load`."""
        self.drive_map = drive_map
        """The drive-map file, or None for the library's built-in drive table."""

    @property
    def loaded(self) -> bool:
        """Whether this is the library's current state: loaded and neither closed nor
        replaced."""
        return _current is self

    def _check(self) -> None:
        if not self.loaded:
            raise NotLoadedError(f"the description {self.description!r} is no longer loaded: "
                                 f"it was closed or replaced by a later load")

    def roots(self) -> List[Element]:
        """The visible top-level elements (see :func:`roots`)."""
        with _lock:
            self._check()
            return _roots()

    def children(self, element: ElementOrId) -> List[Element]:
        """The visible children of an element or id (see :func:`children`)."""
        with _lock:
            self._check()
            return _children(element)

    def walk(self) -> Iterator[Tuple[int, Element]]:
        """Every visible element with its depth (see :func:`walk`)."""
        return _walk(self.roots, self.children)

    def close(self) -> None:
        """Unloads the description when it is still the current state; otherwise does
        nothing. May be called more than once."""
        global _current
        with _lock:
            if _current is self:
                _native.functions().UnLoad()
                _current = None

    def __enter__(self) -> "Description":
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def __repr__(self) -> str:
        state = "loaded" if self.loaded else "closed"
        return (f"<cncfs.Description {self.description!r} drive_map={self.drive_map!r} "
                f"{state}>")


def load(description: PathArgument, drive_map: Optional[PathArgument] = None) -> Description:
    """Loads a description file (XML text, or the binary form when its name ends in ``.kvx``)
    with a drive-map file, or the library's built-in drive table when ``drive_map`` is None.

    The library has one state per process: the load replaces whatever was loaded before, also
    when it fails. Raises :class:`LoadError` when the library does not load the description
    (it is empty or does not parse). The files are checked first, as the cncfs command checks
    them and with its messages, and what it refuses raises before anything is loaded (the
    earlier load then stays):

    - a description or a drive-map file that cannot be opened raises an :class:`OSError` of
      the kind the system gives, ``FileNotFoundError`` for a missing one: ``cannot open the
      description 'P': No such file or directory``, ``cannot open the drive-map file 'P': No
      such file or directory`` (``P`` the path as given); a description that is a directory
      raises ``IsADirectoryError``;
    - a drive-map file that is not one raises :class:`NotADriveMapError` (a ``ValueError``):
      ``'P' is not a drive-map file: it is empty``, ``... it is a drive-map table; turn it into
      a drive-map file with cncfs drive-map make 'P' OUT`` for the text table the command
      makes one from, or what is wrong with its binary shape. The library would take any file
      as a drive map, and then translate no path.

    The access level set with :func:`set_level` stays.
    """
    global _current
    description_bytes = _encode_path(description)
    drive_map_bytes = None if drive_map is None else _encode_path(drive_map)
    handle = Description(os.fsdecode(description),
                         None if drive_map is None else os.fsdecode(drive_map))
    _files.check_description(description, handle.description, description_bytes)
    if drive_map is not None:
        _files.check_drive_map(drive_map, os.fsdecode(drive_map), _encode_path(drive_map))
    functions = _native.functions()
    with _lock:
        _current = None
        code = functions.LoadXML(description_bytes, drive_map_bytes)
        if code != 1:
            raise LoadError(handle.description, handle.drive_map, code)
        _current = handle
    return handle


def unload() -> None:
    """Releases the library's state, whatever loaded it; the access level stays."""
    global _current
    functions = _native.functions()
    with _lock:
        functions.UnLoad()
        _current = None


def set_level(level: int) -> int:
    """Sets the access level of later listings and returns it: an element is visible when its
    level is at least this one (see :class:`AccessLevel`). The library starts at 3, user; the
    level stays across loads."""
    if isinstance(level, bool) or not isinstance(level, int):
        raise TypeError(f"the level is an int, not {type(level).__name__}")
    if not -2**31 <= level < 2**31:
        raise ValueError(f"the level {level} does not fit the library's int")
    return _native.functions().SetAccLvl(level)


def _loaded() -> Description:
    if _current is None:
        raise NotLoadedError("no description is loaded")
    return _current


def roots() -> List[Element]:
    """The visible top-level elements of what is loaded, in the library's order; empty when the
    level sees none. Raises :class:`NotLoadedError` when nothing is loaded."""
    with _lock:
        _loaded()
        return _roots()


def children(element: ElementOrId) -> List[Element]:
    """The visible children of an element, given as an :class:`Element` or as its id
    (``"{uuid}"``; the braces may be left out, as the command takes it), in the library's
    order; empty for a file or a directory without visible children. Raises :class:`UnknownElementError` when no element has the id
    and :class:`NotLoadedError` when nothing is loaded."""
    with _lock:
        _loaded()
        return _children(element)


def walk() -> Iterator[Tuple[int, Element]]:
    """Every visible element of what is loaded, in pre-order, with its depth (0 for a top-level
    element). A directory whose id was met before is yielded but not expanded again: the
    library would list the first one's children for it. The listing is asked for lazily, one
    directory at a time; a load in between makes it raise."""
    with _lock:
        handle = _loaded()
    return handle.walk()
