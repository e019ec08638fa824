"""The checks of the files a load names, made before the library sees them, as the cncfs command
makes them and with its messages.

The library says only whether a load worked, and takes any file as a drive map: one that is not
a drive-map file translates no path, silently. So a description that cannot be opened and a
drive map that cannot be opened, or that is not a drive-map file, are refused here, before
anything is loaded.
"""

from __future__ import annotations

import errno
import os
import struct
from typing import Optional, Union

from ._errors import NotADriveMapError

PathArgument = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

#: The longest path the library opens, in bytes.
MAX_PATH = 259

_BLANKS = b" \t\r\v\f"


def printable(text: str) -> str:
    """A text as the command shows it in a message: control characters escaped."""
    out = []
    for char in text:
        code = ord(char)
        if code >= 0x20 and code != 0x7F:
            out.append(char)
        elif char == "\n":
            out.append("\\n")
        elif char == "\r":
            out.append("\\r")
        elif char == "\t":
            out.append("\\t")
        else:
            out.append(f"\\x{code:02x}")
    return "".join(out)


def quoted(text: str) -> str:
    return f"'{printable(text)}'"


def _oserror(error: OSError, message: str) -> OSError:
    """An error of the same kind as error (FileNotFoundError, PermissionError, ...) and with its
    errno, whose text is the command's message. (With a filename or strerror set, OSError would
    print itself as "[Errno N] ..." instead.)"""
    raised = type(error)(message)
    raised.errno = error.errno
    return raised


def _check_length(raw: bytes, name: str) -> None:
    """Raises an OSError when the library cannot open a path as long as raw; name is what the
    message calls the file."""
    if len(raw) > MAX_PATH:
        error = OSError(f"the library cannot open {name}: its path is longer than {MAX_PATH} "
                        f"characters")
        error.errno = errno.ENAMETOOLONG
        raise error


def _check_not_directory(file: PathArgument, path: str) -> None:
    """Raises IsADirectoryError when file is a directory: the C runtime opens one for reading,
    and the library would then read nothing."""
    if os.path.isdir(file):
        error = IsADirectoryError(f"{quoted(path)} is a directory, not a file")
        error.errno = errno.EISDIR
        raise error


def check_description(file: PathArgument, path: str, raw: bytes) -> None:
    """Raises an OSError when the description file cannot be opened as a file. path is the
    file's name as given, for the message, and raw its bytes as the library gets them."""
    _check_length(raw, f"the description {quoted(path)}")
    _check_not_directory(file, path)
    try:
        with open(file, "rb"):
            pass
    except OSError as error:
        message = f"cannot open the description {quoted(path)}: {error.strerror}"
        raise _oserror(error, message) from None


def check_drive_map(file: PathArgument, path: str, raw: bytes) -> None:
    """Raises an OSError when the drive-map file cannot be opened and NotADriveMapError when it
    is not a drive-map file; path and raw as for :func:`check_description`."""
    _check_not_directory(file, path)
    try:
        with open(file, "rb") as opened:
            data = opened.read()
    except OSError as error:
        message = f"cannot open the drive-map file {quoted(path)}: {error.strerror}"
        raise _oserror(error, message) from None
    _check_length(raw, quoted(path))
    problem = map_problem(data)
    if problem is not None:
        if problem != "it is empty" and is_table(data):
            problem = (f"it is a drive-map table; turn it into a drive-map file with cncfs "
                       f"drive-map make {quoted(path)} OUT")
        raise NotADriveMapError(path, problem)


def map_problem(data: bytes) -> Optional[str]:
    """Why data is not of a drive map's binary shape, or None when it is: a capacity and a
    count, then for each entry a key and a value record (a capacity, a length n, then n bytes
    ending in the only NUL). The library reads an empty file as an empty map, but nobody means
    to load one."""
    if not data:
        return "it is empty"
    if len(data) < 8:
        return "it is shorter than the 8 bytes that begin a map"
    (count,) = struct.unpack_from("<I", data, 4)
    at = 8
    for record in range(2 * count):
        which = f"the {'key' if record % 2 == 0 else 'value'} of entry {record // 2 + 1}"
        if len(data) - at < 8:
            return f"the file ends before {which} of {count}"
        (length,) = struct.unpack_from("<I", data, at + 4)
        at += 8
        if length == 0 or length > len(data) - at:
            return f"{which} has a length that does not fit the file"
        if data.find(b"\0", at) != at + length - 1:
            return f"{which} does not end with its only NUL byte"
        at += length
    return None


def is_table(data: bytes) -> bool:
    """Whether data reads as the text table `cncfs drive-map make` takes: no NUL byte, and its
    first line that is neither blank nor a ``#`` comment holds a key and a value separated by
    blanks."""
    if b"\0" in data:
        return False
    for line in data.split(b"\n"):
        words = line.strip(_BLANKS)
        if not words or words.startswith(b"#"):
            continue
        key_end = next((i for i, byte in enumerate(words) if byte in _BLANKS), len(words))
        return key_end < len(words)
    return False
