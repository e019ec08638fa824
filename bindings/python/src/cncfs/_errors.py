"""The exceptions of the package."""

from __future__ import annotations

from typing import Optional, Sequence


class CncfsError(Exception):
    """Base of every error the package raises.

    ``code`` is the result code of the library function that failed, or ``None`` when the error
    did not come from a library call.
    """

    def __init__(self, message: str, code: Optional[int] = None) -> None:
        super().__init__(message)
        self.code = code


class LibraryNotFoundError(CncfsError):
    """No cncfs library could be opened; ``tried`` lists the files and names tried, in order."""

    def __init__(self, message: str, tried: Sequence[str]) -> None:
        super().__init__(message)
        self.tried = list(tried)


class LoadError(CncfsError):
    """``LoadXML`` returned 0: the description could not be opened, read or parsed, or memory
    ran out. The library then lists nothing until the next successful load."""

    def __init__(self, description: str, drive_map: Optional[str], code: int) -> None:
        what = f"the description {description!r}"
        if drive_map is not None:
            what += f" with the drive map {drive_map!r}"
        super().__init__(f"the library did not load {what}: it cannot be opened, read or "
                         f"parsed (LoadXML returned {code})", code)
        self.description = description
        self.drive_map = drive_map


class NotLoadedError(CncfsError):
    """A listing was asked for while nothing is loaded, or through a :class:`Description`
    that was closed or replaced by a later load."""


class UnknownElementError(CncfsError, LookupError):
    """``GetElements`` returned -1 although a description is loaded: no element has the id."""

    def __init__(self, element_id: str, code: int) -> None:
        super().__init__(f"no element has the id {element_id!r} (GetElements returned {code})",
                         code)
        self.id = element_id


class NotADriveMapError(CncfsError, ValueError):
    """The file given as the drive map is not a drive-map file: empty, a drive-map table (the
    text that ``cncfs drive-map make`` turns into one) or another file. ``path`` is the file as
    given and ``problem`` what is wrong with it; the message is the one of the cncfs command."""

    def __init__(self, path: str, problem: str) -> None:
        from ._files import quoted

        super().__init__(f"{quoted(path)} is not a drive-map file: {problem}")
        self.path = path
        self.problem = problem
