"""Reads the version information of Windows programs and DLLs back with pefile and fails unless
each carries what Windows shows in its properties: the fixed file and product version of the
project version, the file type of its ending (DLL or application), and the strings ProductName
"cncfs", FileVersion and ProductVersion the version, OriginalFilename the file's own name and a
LegalCopyright that names the licence.

Usage: CheckVersionInfo.py VERSION FILE...
Exit status 0 when every file passes, 1 otherwise (a line per fault), 77 without pefile.
"""

import os
import sys

try:
    import pefile
except ImportError:
    print("no Python module pefile (Debian's python3-pefile; scripts/setup.sh windows)")
    sys.exit(77)

# VS_FIXEDFILEINFO's file types.
FILE_TYPES = {".dll": 2, ".exe": 1}  # VFT_DLL, VFT_APP


def strings_of(pe):
    """The StringFileInfo entries of every table, as text."""
    found = {}
    for info in getattr(pe, "FileInfo", None) or []:
        for entry in info:
            if getattr(entry, "Key", b"") != b"StringFileInfo":
                continue
            for table in entry.StringTable:
                for key, value in table.entries.items():
                    found[key.decode("utf-8", "replace")] = value.decode("utf-8", "replace")
    return found


def faults_of(path, version):
    name = os.path.basename(path)
    pe = pefile.PE(path)
    fixed = getattr(pe, "VS_FIXEDFILEINFO", None)
    if not fixed:
        return ["no version information"]
    fixed = fixed[0]
    parts = [int(p) for p in version.split(".")] + [0]
    expected_ms = parts[0] << 16 | parts[1]
    expected_ls = parts[2] << 16 | parts[3]
    faults = []
    for what in ("File", "Product"):
        ms = getattr(fixed, what + "VersionMS")
        ls = getattr(fixed, what + "VersionLS")
        if (ms, ls) != (expected_ms, expected_ls):
            faults.append("fixed %s version %d.%d.%d.%d, expected %s.0" % (
                what.lower(), ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF, version))
    expected_type = FILE_TYPES.get(os.path.splitext(name)[1].lower())
    if fixed.FileType != expected_type:
        faults.append("file type %d, expected %s" % (fixed.FileType, expected_type))
    strings = strings_of(pe)
    expected = {"ProductName": "cncfs", "FileVersion": version, "ProductVersion": version}
    for key, value in expected.items():
        if strings.get(key) != value:
            faults.append("%s %r, expected %r" % (key, strings.get(key), value))
    if strings.get("OriginalFilename", "").lower() != name.lower():
        faults.append("OriginalFilename %r, expected %r" % (strings.get("OriginalFilename"), name))
    if "MIT" not in strings.get("LegalCopyright", ""):
        faults.append("LegalCopyright %r names no licence" % strings.get("LegalCopyright"))
    if not faults:
        print("%s: %s" % (name, ", ".join("%s %s" % item for item in sorted(strings.items()))))
    return faults


def main(arguments):
    if len(arguments) < 2:
        print(__doc__.strip().splitlines()[-2])
        return 2
    version, paths = arguments[0], arguments[1:]
    failed = False
    for path in paths:
        for fault in faults_of(path, version):
            print("%s: %s" % (path, fault))
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
