#!/usr/bin/env bash
# Builds the Debian packages (scripts/package.sh) and tests them as their users get them: unpacks
# them into a temporary root with dpkg -x, checks that the pkg-config file names the plain
# directories of /usr, builds tests/install/consumer.c against that root and runs it on
# examples/controller.xml, runs the unpacked command, lists the example through the unpacked
# Python module with the unpacked library, checks the packages' names, contents and dependencies,
# and runs lintian, whose errors fail the test.
#
# Lintian warnings that remain, and why:
#   maintscript-calls-ldconfig (libcncfs0): CPack always writes postinst and postrm scripts that
#     run ldconfig for a library in /usr/lib; the package also has the ldconfig trigger, so the
#     calls are redundant but harmless.
# Informational tags (lintian -I): binary-has-unneeded-section .comment (CPack strips with plain
# strip), no-symbols-control-file (the shlibs file alone gives the version dependency).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/package.sh
build=build/package
version=$(sed -n 's/^project(cncfs VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
lib=libcncfs0_${version}_${arch}.deb
dev=libcncfs-dev_${version}_${arch}.deb
tool=cncfs_${version}_${arch}.deb
python=python3-cncfs_${version}_all.deb

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() {
  echo "test-package: $*" >&2
  exit 1
}

for deb in "$lib" "$dev" "$tool" "$python"; do
  [ -f "$build/$deb" ] || fail "not built: $build/$deb"
  dpkg -x "$build/$deb" "$root"
done

# What each package holds, by exact path: the library only in libcncfs0, its development files in
# libcncfs-dev, the command with its documentation in cncfs.
contents() { dpkg-deb -c "$build/$1" | awk '{print $6}' | sed 's|^\./|/|'; }
expect_in() {
  local deb=$1
  shift
  local listing
  listing=$(contents "$deb")
  for path in "$@"; do grep -qx "$path" <<<"$listing" || fail "$deb lacks $path"; done
}
libdir=/usr/lib/$multiarch
expect_in "$lib" "$libdir/libcncfs.so.0" "$libdir/libcncfs.so.0.1.0" \
  /usr/share/doc/libcncfs0/copyright /usr/share/doc/libcncfs0/changelog.gz
expect_in "$dev" /usr/include/cncfs.h "$libdir/libcncfs.so" "$libdir/pkgconfig/cncfs.pc" \
  "$libdir/cmake/cncfs/cncfsConfig.cmake" "$libdir/cmake/cncfs/cncfsConfigVersion.cmake" \
  /usr/share/doc/libcncfs-dev/copyright /usr/share/doc/libcncfs-dev/changelog.gz
expect_in "$tool" /usr/bin/cncfs /usr/share/man/man1/cncfs.1.gz \
  /usr/share/bash-completion/completions/cncfs /usr/share/doc/cncfs/copyright \
  /usr/share/doc/cncfs/changelog.gz /usr/share/doc/cncfs/examples/controller.xml \
  /usr/share/doc/cncfs/examples/drives.map
# (Each output is read whole before grep looks at it: under pipefail, a grep -q that stops at the
# first match would make the writer's pipeline fail instead.)
pydir=/usr/lib/python3/dist-packages
expect_in "$python" "$pydir/cncfs/__init__.py" "$pydir/cncfs/_native.py" "$pydir/cncfs/py.typed" \
  "$pydir/cncfs-$version.dist-info/METADATA" /usr/share/doc/python3-cncfs/copyright \
  /usr/share/doc/python3-cncfs/changelog.gz
grep -Eq '__pycache__|\.pyc$|\.so' <<<"$(contents "$python")" && fail "$python holds built files"
grep -q 'libcncfs\.so$' <<<"$(contents "$lib")" && fail "$lib holds the development link libcncfs.so"
grep -q 'libcncfs\.so\.0' <<<"$(contents "$dev" "$tool")" && fail "the library is shipped twice"
grep -q '^/usr/lib' <<<"$(contents "$tool")" && fail "$tool holds files in /usr/lib"

# The metadata: names, versions, the development package's exact dependency on the library and
# the command's dependencies as dpkg-shlibdeps computed them.
field() { dpkg-deb -f "$build/$1" "$2"; }
[ "$(field "$lib" Package)" = libcncfs0 ] || fail "$lib is not named libcncfs0"
[ "$(field "$dev" Package)" = libcncfs-dev ] || fail "$dev is not named libcncfs-dev"
[ "$(field "$tool" Package)" = cncfs ] || fail "$tool is not named cncfs"
[ "$(field "$python" Package)" = python3-cncfs ] || fail "$python is not named python3-cncfs"
[ "$(field "$python" Architecture)" = all ] || fail "$python: architecture $(field "$python" Architecture)"
grep -q "\blibcncfs0 (>= $version)" <<<"$(field "$python" Depends)" ||
  fail "$python does not depend on libcncfs0: $(field "$python" Depends)"
grep -q "\bpython3\b" <<<"$(field "$python" Depends)" || fail "$python does not depend on python3"
for deb in "$lib" "$dev" "$tool" "$python"; do
  [ "$(field "$deb" Version)" = "$version" ] || fail "$deb: version $(field "$deb" Version)"
done
grep -qx "libcncfs $(cut -d. -f1 <<<"$version") libcncfs0 (>= $version)" \
  <(dpkg-deb --ctrl-tarfile "$build/$lib" | tar -xO ./shlibs) || fail "$lib: wrong shlibs file"
grep -q "\blibcncfs0 (= $version)" <<<"$(field "$dev" Depends)" ||
  fail "$dev does not depend on libcncfs0 (= $version): $(field "$dev" Depends)"
depends=$(field "$tool" Depends)
grep -q "\blibcncfs0 (>= $version)" <<<"$depends" || fail "$tool lacks libcncfs0: $depends"
grep -q "\blibc6 (>= " <<<"$depends" || fail "$tool lacks libc6: $depends"
grep -q "\blibc6 (>= " <<<"$(field "$lib" Depends)" || fail "$lib lacks libc6"

# No run path in the installed command: it finds the library where the loader looks anyway.
if readelf -d "$root/usr/bin/cncfs" | grep -Eq 'RPATH|RUNPATH'; then
  fail "/usr/bin/cncfs carries a run path: $(readelf -d "$root/usr/bin/cncfs" | grep -E 'R(UN)?PATH')"
fi

# The pc file of /usr names its directories as they are: pkg-config leaves out the ones the
# compiler searches anyway (/usr/include and the multiarch library directory) and prints no
# relative path. (PKG_CONFIG_LIBDIR keeps the system's own pc files out.)
pc() { PKG_CONFIG_LIBDIR="$root$libdir/pkgconfig" pkg-config "$@" cncfs; }
[ "$(pc --variable=prefix)" = /usr ] || fail "cncfs.pc: prefix $(pc --variable=prefix)"
[ "$(pc --variable=includedir)" = /usr/include ] || fail "cncfs.pc: includedir $(pc --variable=includedir)"
[ "$(pc --variable=libdir)" = "$libdir" ] || fail "cncfs.pc: libdir $(pc --variable=libdir)"
flags=$(pc --cflags --libs)
[ "$(xargs <<<"$flags")" = -lcncfs ] || fail "pkg-config --cflags --libs cncfs: $flags"
# A host program built against the unpacked root only, with those flags.
cc -Wall -Werror -I"$root/usr/include" tests/install/consumer.c -L"$root$libdir" $flags \
  -o "$root/consumer"
listing=$(LD_LIBRARY_PATH="$root$libdir" "$root/consumer" examples/controller.xml)
grep -Eq '^\{[0-9A-F-]+\} /nckfs/_N_MPF_DIR$' <<<"$listing" || fail "consumer listing: $listing"
ldd_out=$(LD_LIBRARY_PATH="$root$libdir" ldd "$root/consumer")
grep -q "$root$libdir/libcncfs.so.0" <<<"$ldd_out" || fail "consumer did not load the unpacked library"

# The unpacked command, with the unpacked library.
export LD_LIBRARY_PATH="$root$libdir"
help_out=$("$root/usr/bin/cncfs" --help)
grep -q '^Usage: cncfs COMMAND' <<<"$help_out" || fail "cncfs --help: $help_out"
ls_out=$("$root/usr/bin/cncfs" ls examples/controller.xml)
grep -q '/nckfs/_N_MPF_DIR' <<<"$ls_out" || fail "cncfs ls: $ls_out"
unset LD_LIBRARY_PATH

# The unpacked Python module, with the unpacked library, opened as an installed module opens it:
# by its SONAME through the system's loader (LD_LIBRARY_PATH stands for the loader's own
# directories here). It lists the example; it runs in the root, away from the sources.
example=$PWD/examples/controller.xml
py_out=$(cd "$root" && env -u CNCFS_LIBRARY PYTHONPATH="$root$pydir" PYTHONDONTWRITEBYTECODE=1 \
  LD_LIBRARY_PATH="$root$libdir" /usr/bin/python3 -c '
import sys, cncfs
with cncfs.load(sys.argv[1]) as description:
    for depth, element in description.walk():
        print(element.id, element.path)
print("module", cncfs.__file__)
print("library", cncfs.library_path())
print("mapped", *sorted({line.split()[-1] for line in open("/proc/self/maps") if "libcncfs" in line}))
' "$example")
grep -q "^module $root$pydir/cncfs/__init__.py$" <<<"$py_out" || fail "python3-cncfs: $py_out"
grep -q "^library libcncfs.so.0$" <<<"$py_out" || fail "python3-cncfs opened another library: $py_out"
grep -q "^mapped $root$libdir/libcncfs.so.0.1.0$" <<<"$py_out" ||
  fail "python3-cncfs did not load the unpacked library: $py_out"
grep -Eq '^\{[0-9A-F-]+\} /nckfs/_N_MPF_DIR/MAIN\._N_MPF_DIR$' <<<"$py_out" ||
  fail "python3-cncfs listing: $py_out"

# The manual page reads without warnings, and the completion offers the commands.
man_warnings=$(zcat "$root/usr/share/man/man1/cncfs.1.gz" | LC_ALL=C.UTF-8 MANWIDTH=80 \
  man --warnings -E UTF-8 -l -Tutf8 -Z - 2>&1 >/dev/null)
[ -z "$man_warnings" ] || fail "cncfs.1: $man_warnings"
words=$(bash -c 'source /usr/share/bash-completion/bash_completion
    source "$1"
    COMP_WORDS=(cncfs dr); COMP_CWORD=1; COMP_LINE="cncfs dr"; COMP_POINT=${#COMP_LINE}
    _cncfs cncfs dr cncfs; echo "${COMPREPLY[*]}"
    COMP_WORDS=(cncfs ls --dr); COMP_CWORD=2; COMP_LINE="cncfs ls --dr"; COMP_POINT=${#COMP_LINE}
    _cncfs cncfs --dr ls; echo "${COMPREPLY[*]}"' _ "$root/usr/share/bash-completion/completions/cncfs")
[ "$words" = $'drive-map\n--drive-map' ] || fail "completion offered: $words"

# lintian: errors fail; the warnings left are explained at the top.
(cd "$build" && lintian --tag-display-limit 0 --fail-on error "$lib" "$dev" "$tool" "$python")
echo "test-package: passed: $lib $dev $tool $python"
