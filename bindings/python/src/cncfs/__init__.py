"""What the file system of a CNC controller looks like to a user: the cncfs library for Python.

A thin, safe layer over the library's six C functions, through :mod:`ctypes`::

    import cncfs

    cncfs.set_level(cncfs.AccessLevel.USER)
    with cncfs.load("controller.xml", "drives.map") as description:
        for depth, element in description.walk():
            print("  " * depth + element.label, element.path)

The library is found through the environment variable ``CNCFS_LIBRARY`` (the path of the
library file), else as ``libcncfs.so.0``, ``libcncfs.so`` or ``cncfs.dll`` in this package's
directory, else through the system's loader; it is opened on first use.

A load first refuses what the ``cncfs`` command refuses, with its messages: a description or
drive-map file that cannot be opened (an :class:`OSError` such as ``FileNotFoundError``) and a
drive map that is not a drive-map file (:class:`NotADriveMapError`), such as an empty file or
the text table ``cncfs drive-map make`` turns into one. Ids may be given without their braces.

The library keeps one state per process: a load replaces the previous one. Its functions may be
called from any thread, one at a time; a listing of several calls sees whatever other threads
load or set in between.
"""

from ._api import (
    TEXT_ENCODING,
    TEXT_ERRORS,
    AccessLevel,
    Description,
    DeviceType,
    Element,
    Kind,
    children,
    load,
    roots,
    set_level,
    unload,
    walk,
)
from ._errors import (
    CncfsError,
    LibraryNotFoundError,
    LoadError,
    NotADriveMapError,
    NotLoadedError,
    UnknownElementError,
)
from ._native import LIBRARY_VARIABLE


def library_path() -> str:
    """The file or name of the library in use, opening it when that has not happened yet.
    Raises :class:`LibraryNotFoundError` when no library can be opened."""
    from . import _native

    return _native.functions().path


__all__ = [
    "AccessLevel",
    "CncfsError",
    "Description",
    "DeviceType",
    "Element",
    "Kind",
    "LIBRARY_VARIABLE",
    "LibraryNotFoundError",
    "LoadError",
    "NotADriveMapError",
    "NotLoadedError",
    "TEXT_ENCODING",
    "TEXT_ERRORS",
    "UnknownElementError",
    "children",
    "library_path",
    "load",
    "roots",
    "set_level",
    "unload",
    "walk",
]
__version__ = "0.1.0"
