#!/usr/bin/env bash
# Builds the Debian packages (scripts/package.sh) and tests them as their users get them: unpacks
# the three into a temporary root with dpkg -x, builds tests/install/consumer.c against that root
# through pkg-config and runs it on examples/controller.xml, runs the unpacked command, checks the
# packages' names, contents and dependencies, and runs lintian, whose errors fail the test.
#
# Lintian warnings that remain, and why:
#   copyright-without-copyright-notice (all three): the repository states no licence or
#     copyright holder yet, so debian/copyright carries a marked placeholder instead.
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

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() {
  echo "test-package: $*" >&2
  exit 1
}

for deb in "$lib" "$dev" "$tool"; do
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
grep -q 'libcncfs\.so$' <<<"$(contents "$lib")" && fail "$lib holds the development link libcncfs.so"
grep -q 'libcncfs\.so\.0' <<<"$(contents "$dev" "$tool")" && fail "the library is shipped twice"
grep -q '^/usr/lib' <<<"$(contents "$tool")" && fail "$tool holds files in /usr/lib"

# The metadata: names, versions, the development package's exact dependency on the library and
# the command's dependencies as dpkg-shlibdeps computed them.
field() { dpkg-deb -f "$build/$1" "$2"; }
[ "$(field "$lib" Package)" = libcncfs0 ] || fail "$lib is not named libcncfs0"
[ "$(field "$dev" Package)" = libcncfs-dev ] || fail "$dev is not named libcncfs-dev"
[ "$(field "$tool" Package)" = cncfs ] || fail "$tool is not named cncfs"
for deb in "$lib" "$dev" "$tool"; do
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

# A host program built against the unpacked root only. The pc file finds its prefix from where it
# lies, so PKG_CONFIG_PATH alone points into the root (and the system's directories are kept out
# with PKG_CONFIG_LIBDIR).
flags=$(PKG_CONFIG_LIBDIR="$root$libdir/pkgconfig" pkg-config --cflags --libs cncfs)
include=$(sed -n 's/.*-I\([^ ]*\).*/\1/p' <<<"$flags")
[ -n "$include" ] && [ "$(realpath "$include")" = "$(realpath "$root/usr/include")" ] ||
  fail "pkg-config does not point into the root: $flags"
cc -Wall -Werror tests/install/consumer.c $flags -o "$root/consumer"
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

# The manual page reads without warnings, and the completion offers the commands.
man_warnings=$(zcat "$root/usr/share/man/man1/cncfs.1.gz" | LC_ALL=C.UTF-8 MANWIDTH=80 \
  man --warnings -E UTF-8 -l -Tutf8 -Z - 2>&1 >/dev/null)
[ -z "$man_warnings" ] || fail "cncfs.1: $man_warnings"
words=$(bash -c 'source /usr/share/bash-completion/bash_completion
    source "$1"
    COMP_WORDS=(cncfs dr); COMP_CWORD=1; COMP_LINE="cncfs dr"; COMP_POINT=${#COMP_LINE}
    _cncfs cncfs dr cncfs; echo "${COMPREPLY[*]}"
    COMP_WORDS=(cncfs ls --d); COMP_CWORD=2; COMP_LINE="cncfs ls --d"; COMP_POINT=${#COMP_LINE}
    _cncfs cncfs --d ls; echo "${COMPREPLY[*]}"' _ "$root/usr/share/bash-completion/completions/cncfs")
[ "$words" = $'drive-map\n--drive-map' ] || fail "completion offered: $words"

# lintian: errors fail; the warnings left are explained at the top.
(cd "$build" && lintian --tag-display-limit 0 --fail-on error "$lib" "$dev" "$tool")
echo "test-package: passed: $lib $dev $tool"
