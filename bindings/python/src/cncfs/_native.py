"""Finding the cncfs library and declaring its six functions with ctypes.

The declarations follow ``cncfs.h``: plain C functions with the C calling convention (cdecl on
32-bit Windows as well), so the library is opened with :class:`ctypes.CDLL`.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import threading
from pathlib import Path
from typing import Any, List, Optional

from ._errors import LibraryNotFoundError

#: The environment variable that names the library file to use, before any other place.
LIBRARY_VARIABLE = "CNCFS_LIBRARY"

if os.name == "nt":
    _BUNDLED_NAMES = ("cncfs.dll",)
    _SYSTEM_NAMES = ("cncfs.dll",)
else:
    _BUNDLED_NAMES = ("libcncfs.so.0", "libcncfs.so")
    _SYSTEM_NAMES = ("libcncfs.so.0",)


class ElementInfo(ctypes.Structure):
    """One record as the library lays it out (``ElementInfo`` in ``cncfs.h``).

    The six texts are declared as plain pointers, not ``c_char_p``, so that ctypes does not
    convert them on its own: they are copied out and decoded explicitly, and a null pointer
    reads as an empty text.
    """

    _fields_ = [
        ("id", ctypes.c_void_p),
        ("name", ctypes.c_void_p),
        ("spare", ctypes.c_void_p),
        ("textId", ctypes.c_void_p),
        ("path", ctypes.c_void_p),
        ("logicalPath", ctypes.c_void_p),
        ("accessLevel", ctypes.c_int32),
        ("deviceType", ctypes.c_int32),
        ("kind", ctypes.c_int32),
    ]


RecordArray = ctypes.POINTER(ElementInfo)


class Functions:
    """The six functions of one opened library, with their C signatures declared."""

    def __init__(self, library: ctypes.CDLL, path: str) -> None:
        self.path = path
        self.library = library
        self.LoadXML = self._declare("LoadXML", ctypes.c_ubyte,
                                     [ctypes.c_char_p, ctypes.c_char_p])
        self.UnLoad = self._declare("UnLoad", ctypes.c_ubyte, [])
        self.SetAccLvl = self._declare("SetAccLvl", ctypes.c_int, [ctypes.c_int])
        self.GetRootElements = self._declare(
            "GetRootElements", ctypes.c_int,
            [ctypes.POINTER(RecordArray), ctypes.POINTER(ctypes.c_int)])
        self.GetElements = self._declare(
            "GetElements", ctypes.c_int,
            [ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(RecordArray),
             ctypes.POINTER(ctypes.c_int)])
        self.ReleaseElementArray = self._declare(
            "ReleaseElementArray", ctypes.c_int,
            [ctypes.POINTER(RecordArray), ctypes.c_int])

    def _declare(self, name: str, restype: type, argtypes: list) -> Any:
        try:
            function = getattr(self.library, name)
        except AttributeError:
            raise LibraryNotFoundError(
                f"{self.path} is not the cncfs library: it does not export {name}",
                tried=[self.path]) from None
        function.restype = restype
        function.argtypes = argtypes
        return function


def candidates() -> List[str]:
    """The library files or names to try, in order.

    ``CNCFS_LIBRARY`` when it is set (and then nothing else: a library named on purpose is not
    silently replaced by another one); otherwise the library files in the package's directory,
    then the name the system's loader finds.
    """
    named = os.environ.get(LIBRARY_VARIABLE)
    if named:
        return [named]
    here = Path(__file__).resolve().parent
    found = [str(here / name) for name in _BUNDLED_NAMES if (here / name).is_file()]
    system = ctypes.util.find_library("cncfs")
    found.extend(name for name in (system, *_SYSTEM_NAMES) if name and name not in found)
    return found


def open_library() -> Functions:
    """Opens the first candidate that loads; :class:`LibraryNotFoundError` when none does."""
    tried = candidates()
    problems = []
    for candidate in tried:
        try:
            library = ctypes.CDLL(candidate)
        except OSError as error:
            problems.append(f"{candidate}: {error}")
            continue
        return Functions(library, candidate)
    if os.environ.get(LIBRARY_VARIABLE):
        reason = f"the library {LIBRARY_VARIABLE} names does not load"
    else:
        reason = (f"the cncfs library was not found: set {LIBRARY_VARIABLE} to its path, put it "
                  f"into the package's directory or install it where the system's loader finds it")
    raise LibraryNotFoundError(f"{reason} ({'; '.join(problems)})", tried=tried)


_lock = threading.Lock()
_functions: Optional[Functions] = None


def functions() -> Functions:
    """The opened library, opened on first use and then kept for the life of the process."""
    global _functions
    with _lock:
        if _functions is None:
            _functions = open_library()
        return _functions
