"""The Windows archive tried as a Windows user tries it, under Wine, from the unpacked archive and
nothing of the build tree:

- the archive holds exactly the files it is to hold, in one folder named after it;
- its DLL and command import from system DLLs only (and the command from cncfs.dll), export the
  six functions at their ordinals and carry their version information (the checks of the build's
  tests, run on the unpacked files);
- cncfs.exe, on the example of the archive, with Windows paths (drive letters, backslashes,
  forward slashes, relative, a name in the ANSI code page) and standard input and output, gives
  what the Linux command gives on the same files: the same standard output (its lines end in CR
  LF, as text written by a Windows program does; bytes written for "-" go out unchanged), the same
  messages, the same exit status and the same files, once each path is replaced by the Linux one;
  and tree draws in ASCII in a console, in box-drawing lines in one whose code page is UTF-8;
- hosts built as the README's section "Windows" says, with MinGW against libcncfs.dll.a (as it
  is, through pkg-config and through the CMake package) and against cncfs.lib, and a host
  compiled and linked as the Microsoft toolchain does it against cncfs.lib, list the example
  alike under Wine.

Usage: ArchiveTest.py ARCHIVE.zip LINUX-CNCFS
WINEPREFIX names a Wine prefix that exists. The work files lie below its drive C:, in a folder
that is removed afterwards. Exit status 0 when every check passed, 1 otherwise.
"""

import fnmatch
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import zipfile

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MINGW = "i686-w64-mingw32"

# The archive's files below its folder; a pattern stands for exactly one file.
EXPECTED_FILES = [
    "bin/cncfs.dll",
    "bin/cncfs.exe",
    "include/cncfs.h",
    "lib/cmake/cncfs/cncfsConfig.cmake",
    "lib/cmake/cncfs/cncfsConfigVersion.cmake",
    "lib/cmake/cncfs/cncfsTargets-*.cmake",
    "lib/cmake/cncfs/cncfsTargets.cmake",
    "lib/cncfs.def",
    "lib/cncfs.lib",
    "lib/libcncfs.dll.a",
    "lib/pkgconfig/cncfs.pc",
    "share/doc/cncfs/LICENSE.txt",
    "share/doc/cncfs/README.md",
    "share/doc/cncfs/cncfs.1.txt",
    "share/doc/cncfs/examples/README.md",
    "share/doc/cncfs/examples/controller.xml",
    "share/doc/cncfs/examples/drives.map",
    "share/doc/cncfs/examples/drives.txt",
]

EXPORTS = ["GetElements", "GetRootElements", "LoadXML", "ReleaseElementArray", "SetAccLvl",
           "UnLoad"]

# The directory _N_MPF_DIR of the example, visible at every level, with one child.
DIRECTORY_ID = "{1A2B0001-0000-4000-8000-000000000001}"

# A name in the Windows ANSI code page (1252) that is not ASCII.
ANSI_NAME = "Fr\u00e4se"

# The cases of the command: what they are, the arguments, in which the words below (FILES) stand
# for paths, the file that is standard input, and whether standard output holds bytes written for
# "-" (compared as they are) or text (whose line ends are CR LF on Windows).
TEXT, BYTES = "text", "bytes"
CASES = [
    ("ls", "ls XML", None, TEXT),
    ("ls of a directory, a relative path with backslashes, level 0",
     "ls RELATIVE " + DIRECTORY_ID + " --level 0", None, TEXT),
    ("ls --json with the drive map, through Z:", "ls ZXML --drive-map MAP --level oem_high --json",
     None, TEXT),
    ("ls of a file named in the ANSI code page", "ls ANSI", None, TEXT),
    ("tree, drawn in ASCII", "tree XML", None, TEXT),
    ("tree with forward slashes, the drive map and level 0", "tree SLASHED --drive-map MAP --level 0",
     None, TEXT),
    ("tree of text on standard input", "tree -", "XML", TEXT),
    ("tree --json of the binary form on standard input", "tree --json -", "KVX", TEXT),
    ("check of a planted mistake", "check BAD", None, TEXT),
    ("check --json of two files", "check --json BAD XML", None, TEXT),
    ("check of standard input", "check -", "BAD", TEXT),
    ("compile", "compile XML -o OUT.kvx", None, TEXT),
    ("compile over an existing file", "compile XML -o EXISTING", None, TEXT),
    ("compile into a name in the ANSI code page", "compile ANSI -o OUT-" + ANSI_NAME + ".kvx",
     None, TEXT),
    ("compile of standard input to standard output", "compile - -o -", "XML", BYTES),
    ("decompile", "decompile KVX -o OUT.xml", None, TEXT),
    ("decompile of standard input to standard output", "decompile - -o -", "KVX", BYTES),
    ("report", "report XML --drive-map MAP -o OUT.html", None, TEXT),
    ("report to standard output", "report KVX -o -", None, BYTES),
    ("diff of the text and the binary form", "diff XML KVX", None, TEXT),
    ("diff of the planted mistake", "diff XML BAD", None, TEXT),
    ("diff --json of standard input and a file", "diff --json - BAD --level oem_low", "XML", TEXT),
    ("drive-map make", "drive-map make TABLE -o OUT.map", None, TEXT),
    ("drive-map show of standard input", "drive-map show -", "MAP", TEXT),
    ("a missing file", "ls MISSING", None, TEXT),
    ("a directory as the output", "compile XML -o OUTDIR", None, TEXT),
    ("a mistyped option", "tree XML --levl 3", None, TEXT),
    ("a mistyped command", "Tree XML", None, TEXT),
    ("help", "help ls", None, TEXT),
    ("version", "--version", None, TEXT),
]

# The words of the cases that stand for paths: (where below the work folder, how the Windows side
# names it). Windows forms: "C" the full path on C:, "Z" through Wine's Z:, "slashes" on C: with
# forward slashes, "relative" from the folder the commands run in (work/files, so ..\files\...).
# The Linux side takes the full path, or the relative one. OUTPUT is the folder the case's files
# are written to.
FILES = {
    "XML": ("files/controller.xml", "C"),
    "ZXML": ("files/controller.xml", "Z"),
    "SLASHED": ("files/controller.xml", "slashes"),
    "RELATIVE": ("files/controller.xml", "relative"),
    "ANSI": ("files/" + ANSI_NAME + ".xml", "C"),
    "KVX": ("files/controller.kvx", "C"),
    "MAP": ("files/drives.map", "C"),
    "TABLE": ("files/drives.txt", "relative"),
    "BAD": ("files/mistake.xml", "C"),
    "MISSING": ("files/nowhere.xml", "C"),
    "OUT": ("output/out", "C"),
    "OUTDIR": ("output/folder.kvx", "C"),
    "EXISTING": ("output/existing.kvx", "relative"),
}

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def run(command, stdin=None, **options):
    """Runs command with stdin (a file; none: empty), its output caught in files: Wine's own
    processes, which a program under Wine starts, inherit the output and keep a pipe open for
    seconds after the program ended."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        result = subprocess.run(command, stdin=stdin or subprocess.DEVNULL, stdout=out, stderr=err,
                                **options)
        out.seek(0)
        err.seek(0)
        return subprocess.CompletedProcess(command, result.returncode, out.read(), err.read())


def must(command, what, **options):
    """Runs command; a failure ends the test, as nothing after it can be tried."""
    result = run(command, **options)
    if result.returncode != 0:
        print(result.stdout.decode("utf-8", "replace") + result.stderr.decode("utf-8", "replace"))
        raise SystemExit("FAIL: %s: exit status %d" % (what, result.returncode))
    return result


class Wine:
    """Windows paths of files below drive C: (and through Z:), and programs run under Wine."""

    def __init__(self):
        self.drive_c = os.path.realpath(os.path.join(os.environ["WINEPREFIX"], "drive_c"))
        # Unix file names are UTF-8, which Wine turns into the ANSI code page's characters.
        self.environment = dict(os.environ, WINEDEBUG="-all", LC_ALL="C.UTF-8")

    def path(self, unix, form="C"):
        unix = os.path.realpath(unix)
        if form == "Z":
            return "Z:" + unix.replace("/", "\\")
        windows = "C:\\" + os.path.relpath(unix, self.drive_c).replace("/", "\\")
        return windows.replace("\\", "/") if form == "slashes" else windows

    def run(self, program, arguments, cwd, stdin=None, environment=None):
        return run(["wine", program] + arguments, cwd=cwd, stdin=stdin,
                   env=dict(self.environment, **(environment or {})))


# ---- The archive's files and the checks of its DLL and command.

def check_files(archive):
    top = os.path.basename(archive)[: -len(".zip")]
    names = zipfile.ZipFile(archive).namelist()
    outside = [name for name in names if not name.startswith(top + "/")]
    if outside:
        fail("entries outside the folder %s: %s" % (top, ", ".join(outside)))
    inside = sorted(name[len(top) + 1:] for name in names if name.startswith(top + "/"))
    if names != sorted(names, key=lambda name: name.encode("utf-8")):
        fail("the archive's entries are not sorted")
    for pattern in EXPECTED_FILES:
        matches = fnmatch.filter(inside, pattern)
        if len(matches) != 1:
            fail("%d files in the archive for %s, expected one" % (len(matches), pattern))
    extra = [name for name in inside
             if not any(fnmatch.fnmatch(name, pattern) for pattern in EXPECTED_FILES)]
    if extra:
        fail("files the archive is not to hold: " + ", ".join(extra))
    print("archive %s: %d files in %s/" % (os.path.basename(archive), len(inside), top))
    return top


def check_binaries(unpacked, version):
    dll = os.path.join(unpacked, "bin", "cncfs.dll")
    exe = os.path.join(unpacked, "bin", "cncfs.exe")
    exports = run(["cmake", "-DLIBRARY=" + dll, "-DPROGRAM=" + exe, "-DOBJDUMP=" + MINGW + "-objdump",
                   "-P", os.path.join(SOURCE, "tests", "win32", "CheckDllExports.cmake")])
    sys.stdout.write(exports.stdout.decode() + exports.stderr.decode())
    if exports.returncode != 0:
        fail("the export and import tables of the archive's DLL and command")
    info = run(["/usr/bin/python3", os.path.join(SOURCE, "tests", "win32", "CheckVersionInfo.py"),
                version, dll, exe])
    sys.stdout.write(info.stdout.decode())
    if info.returncode != 0:
        fail("the version information of the archive's DLL and command")


# ---- The command, against the Linux command.

def prepare_files(work, linux):
    files = os.path.join(work, "files")
    examples = os.path.join(work, "unpacked-examples")
    os.makedirs(files)
    for name in ("controller.xml", "drives.map", "drives.txt"):
        shutil.copy(os.path.join(examples, name), files)
    xml = os.path.join(files, "controller.xml")
    shutil.copy(xml, os.path.join(files, ANSI_NAME + ".xml"))
    with open(xml, "rb") as source:
        text = source.read()
    # The planted mistake: a misspelt access level, which leaves the element visible to everyone.
    planted = text.replace(b'attr="oem_low" path="N:\\CMA"', b'attr="oem_lwo" path="N:\\CMA"')
    assert planted != text, "the example has changed: plant the mistake elsewhere"
    with open(os.path.join(files, "mistake.xml"), "wb") as out:
        out.write(planted)
    must([linux, "compile", xml, "-o", os.path.join(files, "controller.kvx")], "compile on Linux")


def expand(words, wine, work, windows):
    """The arguments of a case for one side; and the pairs (Windows text, Linux text) of its paths."""
    arguments, pairs = [], []
    for word in words:
        def replace(match):
            where, form = FILES[match.group(0)]
            linux = "../" + where if form == "relative" else os.path.join(work, where)
            if not windows:
                return linux
            name = ("..\\" + where.replace("/", "\\") if form == "relative"
                    else wine.path(os.path.join(work, where), form))
            pairs.append((name, linux))
            return name
        arguments.append(re.sub(r"\b(" + "|".join(FILES) + r")\b", replace, word))
    return arguments, pairs


def windows_to_linux(data, pairs):
    """data with each Windows path replaced by the Linux one: as the command prints it (in the
    ANSI code page), and as JSON and the report's data escape its backslashes."""
    for windows, linux in sorted(set(pairs), key=lambda pair: -len(pair[0])):
        for form in (windows, windows.replace("\\", "\\\\")):
            data = data.replace(form.encode("cp1252"), linux.encode("utf-8"))
    return data


def difference(windows, linux):
    """Where two outputs part, and the lines there."""
    at = next((i for i, (a, b) in enumerate(zip(windows, linux)) if a != b),
              min(len(windows), len(linux)))
    start = max(windows.rfind(b"\n", 0, at), linux.rfind(b"\n", 0, at)) + 1
    return "%d bytes, on Linux %d; from byte %d: %r, on Linux %r" % (
        len(windows), len(linux), at, windows[start:start + 160], linux[start:start + 160])


def files_in(folder):
    found = {}
    for directory, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(directory, name)
            with open(path, "rb") as content:
                found[os.path.relpath(path, folder)] = content.read()
    return found


def check_commands(wine, work, exe, linux):
    files = os.path.join(work, "files")
    epoch = {"SOURCE_DATE_EPOCH": "1767225600"}
    crlf_cases = 0
    for name, command, stdin, kind in CASES:
        results, outputs = {}, {}
        pairs = []
        for side in ("windows", "linux"):
            # Both write into the same folder, one after the other, so that paths are alike.
            root = os.path.join(work, "output")
            shutil.rmtree(root, ignore_errors=True)
            os.makedirs(os.path.join(root, "folder.kvx"))
            with open(os.path.join(root, "existing.kvx"), "wb") as existing:
                existing.write(b"an older file\n")
            arguments, side_pairs = expand(command.split(), wine, work, side == "windows")
            source = None
            if stdin is not None:
                source = open(os.path.join(work, FILES[stdin][0]), "rb")
            try:
                if side == "windows":
                    pairs = side_pairs
                    result = wine.run(exe, arguments, files, stdin=source, environment=epoch)
                else:
                    result = run([linux] + arguments, cwd=files, stdin=source,
                                 env=dict(os.environ, LC_ALL="C", **epoch))
            finally:
                if source is not None:
                    source.close()
            results[side] = result
            outputs[side] = files_in(root)
        windows, linux_result = results["windows"], results["linux"]
        out, err = windows.stdout, windows.stderr
        if kind == TEXT:
            # Text goes out with CR LF line ends, every one of them.
            for stream, what in ((out, "standard output"), (err, "standard error")):
                if stream.count(b"\n") != stream.count(b"\r\n"):
                    fail("%s: %s has line ends without CR" % (name, what))
            crlf_cases += out.count(b"\r\n") > 0
            out = out.replace(b"\r\n", b"\n")
        err = err.replace(b"\r\n", b"\n")
        out = windows_to_linux(out, pairs)
        err = windows_to_linux(err, pairs)
        faults = []
        if windows.returncode != linux_result.returncode:
            faults.append("exit status %d, on Linux %d" % (windows.returncode,
                                                           linux_result.returncode))
        if out != linux_result.stdout:
            faults.append("standard output differs: " + difference(out, linux_result.stdout))
        if err != linux_result.stderr:
            faults.append("standard error differs: %r, on Linux %r" % (err, linux_result.stderr))
        written = {path: windows_to_linux(data, pairs) for path, data in outputs["windows"].items()}
        if written != outputs["linux"]:
            faults.append("written files differ: %s, on Linux %s" % (
                sorted(written), sorted(outputs["linux"])))
        if not faults and not linux_result.stdout and not outputs["linux"] and kind == TEXT:
            if name not in ("a missing file", "a directory as the output", "a mistyped option",
                            "a mistyped command"):
                faults.append("nothing to compare: the Linux command printed and wrote nothing")
        for fault in faults:
            fail("cncfs.exe %s (%s): %s" % (command, name, fault))
        if not faults:
            print("ok: cncfs.exe %s (%s), exit status %d" % (command, name, windows.returncode))
    print("cncfs.exe ended the lines of its text with CR LF in %d cases" % crlf_cases)


def check_console(wine, work, exe, linux):
    """tree in a console: Wine gives a program one when its terminal is a pseudo-terminal, which
    script(1) makes. In the console's own code page tree draws in ASCII, and after chcp 65001 with
    box-drawing lines, as the Linux command does in the C locale and in a UTF-8 one. cmd writes
    the output into a file, away from the terminal's control sequences."""
    files = os.path.join(work, "files")
    xml = os.path.join(files, "controller.xml")
    target = os.path.join(work, "console.txt")
    for chcp, locale in (("", "C"), ("chcp 65001 >nul & ", "C.UTF-8")):
        command = chcp + "%s tree %s > %s" % (exe, wine.path(xml), wine.path(target))
        result = run(["script", "-qec", shlex.join(["wine", "cmd", "/c", command]), "/dev/null"],
                     cwd=files, env=wine.environment, timeout=120)
        linux_result = run([linux, "tree", xml], cwd=files, env=dict(os.environ, LC_ALL=locale))
        with open(target, "rb") as out:
            drawn = windows_to_linux(out.read().replace(b"\r\n", b"\n"),
                                     [(wine.path(xml), xml)])
        what = "cncfs.exe tree in a console%s" % (" after chcp 65001" if chcp else "")
        if result.returncode != 0 or drawn != linux_result.stdout:
            fail("%s: exit status %d; %s" % (what, result.returncode,
                                               difference(drawn, linux_result.stdout)))
        else:
            print("ok: %s, as on Linux with LC_ALL=%s" % (what, locale))


# ---- Hosts.

def readme_windows_blocks():
    """The indented blocks of README.md's section "Windows", without comment lines, and its C
    example (the README's first C code block)."""
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as readme:
        text = readme.read()
    example = re.search(r"^```c\n(.*?)^```", text, re.S | re.M).group(1)
    section = re.search(r"^## Windows\n(.*?)(?=^## )", text, re.S | re.M)
    if not section:
        raise SystemExit("FAIL: README.md has no section \"Windows\"")
    blocks, block, after_blank = [], None, True
    for line in section.group(1).split("\n"):
        if line.startswith("    ") and line.strip() and (block is not None or after_blank):
            if block is None:
                block = []
                blocks.append(block)
            if not line.strip().startswith("#"):
                block.append(line.strip())
        elif line.strip():
            block = None
        after_blank = not line.strip()
    return [block for block in blocks if block], example


def host_output(result, what):
    output = result.stdout.replace(b"\r\n", b"\n").decode("utf-8", "replace")
    if result.returncode != 0:
        fail("%s: exit status %d: %s" % (what, result.returncode, result.stderr.decode()))
    elif not re.search(r"(^|\n)" + re.escape(DIRECTORY_ID) + r" \S+ /nckfs/_N_MPF_DIR\n", output):
        fail("%s does not list _N_MPF_DIR:\n%s" % (what, output))
    return output


def imports_of(program):
    """The DLLs program imports from, each with the names it imports from it."""
    dump = must([MINGW + "-objdump", "-p", program], "objdump -p " + program).stdout.decode()
    imports, dll = {}, None
    for line in dump.splitlines():
        match = re.match(r"\s*DLL Name: (\S+)", line)
        if match:
            dll = match.group(1)
            imports[dll] = []
        elif dll and re.match(r"\s+[0-9a-f]+\s+\d+\s+\S+$", line):
            imports[dll].append(line.split()[-1])
        elif line and not line[0].isspace():
            dll = None
    return imports


def check_hosts(wine, work, unpacked):
    hosts = os.path.join(work, "hosts")
    os.makedirs(hosts)
    blocks, example = readme_windows_blocks()
    with open(os.path.join(hosts, "host.c"), "w") as out:
        out.write(example)
    description = wine.path(os.path.join(unpacked, "share", "doc", "cncfs", "examples",
                                         "controller.xml"))
    listings = {}

    # The README's blocks: those that build with MinGW run in a shell on this machine, the ones
    # for cmd in Wine's cmd, one command at a time; the Microsoft compiler's cannot run here.
    ran = 0
    for block in blocks:
        text = "\n".join(block)
        if re.search(r"(^|\n)cl(\.exe)? ", text):
            print("not run here: " + text.replace("\n", "; "))
            continue
        if MINGW + "-gcc" in text or "pkg-config" in text:
            session = must(["bash", "-c", "set -e\n" + text.replace("CNCFS_DIR", unpacked)],
                           "the README's block: " + text, cwd=hosts)
            sys.stdout.write(session.stdout.decode())
            ran += 1
            continue
        for line in block:
            command = line.replace("CNCFS_DIR", wine.path(unpacked))
            result = wine.run("cmd", ["/c", command], hosts)
            what = "the README's %s" % command
            if line.startswith(("host", ".\\host")):
                listings[what] = host_output(result, what)
            elif line.startswith("CNCFS_DIR\\bin\\cncfs.exe"):
                if result.returncode != 0 or b"_N_MPF_DIR" not in result.stdout:
                    fail("%s: exit status %d, %r" % (what, result.returncode, result.stdout[:200]))
            elif result.returncode != 0:
                fail("%s: exit status %d: %s" % (what, result.returncode, result.stderr.decode()))
            ran += 1
    if ran == 0:
        fail("no command of the README's section \"Windows\" ran")
    if not os.path.exists(os.path.join(hosts, "cncfs.dll")):
        fail("the README's commands leave no cncfs.dll beside the host")
        shutil.copy(os.path.join(unpacked, "bin", "cncfs.dll"), hosts)

    # MinGW's linker reads the import library for the Microsoft linker too.
    include = os.path.join(unpacked, "include")
    must([MINGW + "-gcc", "-Wall", "-Wextra", "-Werror", "host.c", "-I", include,
          os.path.join(unpacked, "lib", "cncfs.lib"), "-o", "host-lib.exe"],
         "MinGW against cncfs.lib", cwd=hosts)
    listings["host.c linked by MinGW against cncfs.lib"] = host_output(
        wine.run("host-lib.exe", [description], hosts), "host.c linked against cncfs.lib")

    # The CMake package from the unpacked folder, in a consumer built with the cross toolchain.
    consumer = os.path.join(hosts, "consumer")
    os.makedirs(consumer)
    shutil.copy(os.path.join(hosts, "host.c"), consumer)
    with open(os.path.join(consumer, "CMakeLists.txt"), "w") as out:
        out.write("cmake_minimum_required(VERSION 3.25)\nproject(host LANGUAGES C)\n"
                  "find_package(cncfs CONFIG REQUIRED)\nadd_executable(host host.c)\n"
                  "target_link_libraries(host PRIVATE cncfs::cncfs)\n")
    build = os.path.join(consumer, "build")
    must(["cmake", "-S", consumer, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
          "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(SOURCE, "cmake", "toolchain-i686-w64-mingw32.cmake"),
          "-Dcncfs_DIR=" + os.path.join(unpacked, "lib", "cmake", "cncfs")],
         "configuring a consumer of the CMake package")
    must(["cmake", "--build", build], "building a consumer of the CMake package")
    shutil.copy(os.path.join(unpacked, "bin", "cncfs.dll"), build)
    listings["host.c built with the CMake package"] = host_output(
        wine.run(os.path.join(build, "host.exe"), [description], build),
        "host.c built with the CMake package")

    # As the Microsoft toolchain builds a host: clang for the MSVC target, lld-link, cncfs.lib,
    # and none of that toolchain's C runtime (an import library of the system's msvcrt.dll).
    with open(os.path.join(hosts, "msvcrt.def"), "w") as out:
        out.write("LIBRARY msvcrt.dll\nEXPORTS\n  __getmainargs\n  exit\n  fflush\n  printf\n")
    must(["llvm-dlltool", "-m", "i386", "-d", "msvcrt.def", "-l", "msvcrt.lib"], "msvcrt.lib",
         cwd=hosts)
    must(["clang", "--target=i686-pc-windows-msvc", "-ffreestanding", "-O1", "-Wall", "-Wextra",
          "-Werror", "-I", include, "-c", os.path.join(SOURCE, "tests", "win32", "BareHost.c"),
          "-o", "BareHost.obj"], "clang for the MSVC target", cwd=hosts)
    must(["lld-link", "-nologo", "-nodefaultlib", "-entry:Start", "-subsystem:console",
          "-out:BareHost.exe", "BareHost.obj", os.path.join(unpacked, "lib", "cncfs.lib"),
          "msvcrt.lib"], "lld-link against cncfs.lib", cwd=hosts)
    imports = imports_of(os.path.join(hosts, "BareHost.exe"))
    if sorted(imports) != ["cncfs.dll", "msvcrt.dll"]:
        fail("BareHost.exe imports from %s, expected cncfs.dll and msvcrt.dll" % sorted(imports))
    elif sorted(imports["cncfs.dll"]) != EXPORTS:
        fail("BareHost.exe imports %s from cncfs.dll, expected %s by name" % (
            imports["cncfs.dll"], EXPORTS))
    else:
        print("BareHost.exe (lld-link, cncfs.lib) imports by name from cncfs.dll: " +
              ", ".join(imports["cncfs.dll"]))
    listings["BareHost.c linked by lld-link against cncfs.lib"] = host_output(
        wine.run("BareHost.exe", [description], hosts), "BareHost.exe")

    first = next(iter(listings.values()), None)
    for what, listing in listings.items():
        if listing != first:
            fail("%s lists otherwise than %s" % (what, next(iter(listings))))
        else:
            print("ok: " + what)


def main(arguments):
    if len(arguments) != 2:
        print("usage: ArchiveTest.py ARCHIVE.zip LINUX-CNCFS", file=sys.stderr)
        return 2
    archive, linux = os.path.abspath(arguments[0]), os.path.abspath(arguments[1])
    version = re.match(r"cncfs-(.+)-win32\.zip$", os.path.basename(archive)).group(1)
    top = check_files(archive)
    drive_c = os.path.join(os.environ["WINEPREFIX"], "drive_c")
    work = tempfile.mkdtemp(prefix="cncfs-archive-", dir=drive_c)
    try:
        zipfile.ZipFile(archive).extractall(os.path.join(work, "unpacked"))
        unpacked = os.path.join(work, "unpacked", top)
        shutil.copytree(os.path.join(unpacked, "share", "doc", "cncfs", "examples"),
                        os.path.join(work, "unpacked-examples"))
        wine = Wine()
        exe = wine.path(os.path.join(unpacked, "bin", "cncfs.exe"))
        check_binaries(unpacked, version)
        prepare_files(work, linux)
        check_commands(wine, work, exe, linux)
        check_console(wine, work, exe, linux)
        check_hosts(wine, work, unpacked)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("%d checks of the Windows archive failed" % len(failures))
        return 1
    print("the Windows archive passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
