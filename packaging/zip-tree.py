"""Writes a zip archive of a directory tree that depends on nothing but the files' paths, contents
and whether each is a program: the entries sorted by path (bytewise), every time the one of
SOURCE_DATE_EPOCH (seconds since 1970, UTC; the earliest time a zip holds when unset or earlier),
no owner or extra fields, programs (.exe, .dll) and the rest with fixed permissions. The same tree
gives the same bytes on every machine.

Usage: zip-tree.py OUT.zip DIR [TOP]
Every file below DIR goes in as TOP/its path below DIR (TOP: the name of DIR).
"""

import os
import sys
import time
import zipfile

# The earliest time a zip entry can hold (MS-DOS dates begin in 1980).
EARLIEST = (1980, 1, 1, 0, 0, 0)


def entry_time():
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if not epoch:
        return EARLIEST
    # Zip times have a resolution of two seconds.
    stamp = time.gmtime(int(epoch))[:6]
    return max(EARLIEST, stamp[:5] + (stamp[5] - stamp[5] % 2,))


def files_below(root):
    found = []
    for directory, _, names in os.walk(root):
        for name in names:
            path = os.path.join(directory, name)
            found.append(os.path.relpath(path, root).replace(os.sep, "/"))
    return sorted(found, key=lambda name: name.encode("utf-8"))


def main(arguments):
    if len(arguments) not in (2, 3):
        print("usage: zip-tree.py OUT.zip DIR [TOP]", file=sys.stderr)
        return 2
    out, root = arguments[0], arguments[1]
    top = arguments[2] if len(arguments) == 3 else os.path.basename(os.path.normpath(root))
    stamp = entry_time()
    partial = out + ".part"
    with zipfile.ZipFile(partial, "w") as archive:
        for name in files_below(root):
            info = zipfile.ZipInfo(top + "/" + name, date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3  # the permissions below are Unix ones
            program = name.lower().endswith((".exe", ".dll"))
            info.external_attr = (0o100755 if program else 0o100644) << 16
            with open(os.path.join(root, name), "rb") as source:
                archive.writestr(info, source.read(), compresslevel=9)
    os.replace(partial, out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
