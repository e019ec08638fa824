#!/usr/bin/env bash
# bench/equivalence.sh BASELINE [WORKDIR]: compares what hosts observe of two builds of the
# library: BASELINE, the build tree of an earlier version configured with CNCFS_BUILD_BENCH=ON,
# and this tree's bench preset, which it builds. For the generated descriptions (cncfs_gen's shapes
# at several sizes and variants, text and .kvx), the fuzz corpora, the descriptions of the tests
# and examples, and damaged copies (cut short, bytes overwritten) of a few of them, each with the
# built-in drive table and with each drive-map file of the examples and the drive-map corpus, it
# compares the output of cncfs_dump (the result of LoadXML and every field of every record listed
# at levels 0, 3 and 7) and the bytes cncfs_gen writes (generated .kvx files and the compiled form
# of every text description). Prints the first differences and exits 1 when there are any.
# WORKDIR (default: a temporary directory, removed at the end) keeps the files and outputs.
set -euo pipefail
if [ $# -lt 1 ] || [ ! -d "$1" ]; then
  echo "usage: bench/equivalence.sh BASELINE-BUILD-DIR [WORKDIR]" >&2
  exit 2
fi
base=$(cd "$1" && pwd)
if [ $# -ge 2 ]; then
  mkdir -p "$2"
  work=$(cd "$2" && pwd)
fi
cd "$(dirname "$0")/.."
for file in "$base/src/api/libcncfs.so.0" "$base/bench/cncfs_gen"; do
  [ -e "$file" ] || { echo "equivalence: $file missing (build it with CNCFS_BUILD_BENCH=ON)" >&2; exit 2; }
done
cmake --preset bench >/dev/null
cmake --build --preset bench --target cncfs cncfs_gen cncfs_dump >/dev/null
new=$PWD/build/bench
if [ $# -lt 2 ]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/cncfs-equivalence.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi
in=$work/in
rm -rf "$in" "$work/base" "$work/new"
mkdir -p "$in" "$work/base" "$work/new"

# The generated descriptions: written by the baseline's generator, the same bytes expected of
# this tree's.
failed=0
differ() {
  echo "equivalence: $1" >&2
  failed=1
}
for variant in 1 2 3; do
  for n in 1 10 100 1000 20000; do
    for shape in real wide; do
      "$base/bench/cncfs_gen" "$shape" "$n" "$in/$shape-$n-$variant.xml" --variant "$variant"
    done
  done
  for n in 1 10 1000 100000; do
    for shape in real wide deep; do
      name=$shape-$n-$variant.kvx
      "$base/bench/cncfs_gen" "$shape" "$n" "$in/$name" --variant "$variant"
      "$new/bench/cncfs_gen" "$shape" "$n" "$work/new/$name" --variant "$variant"
      cmp -s "$in/$name" "$work/new/$name" || differ "cncfs_gen $shape $n --variant $variant differs"
    done
  done
done
# The corpora, the tests' and the examples' descriptions; the binary form is named .kvx, as
# LoadXML tells it by its name.
for file in fuzz/corpus/xml/* tests/win32/description.xml examples/*.xml; do
  cp "$file" "$in/corpus-$(basename "$file" .xml).xml"
done
for file in fuzz/corpus/kvx/*; do
  cp "$file" "$in/corpus-$(basename "$file" .kvx).kvx"
done
# Damaged copies: cut short at many lengths, and single bytes overwritten.
python3 - "$in" <<'EOF'
import os, sys
directory = sys.argv[1]
for source in ("corpus-controller.kvx", "real-100-1.kvx", "corpus-controller.xml", "real-100-1.xml"):
    path = os.path.join(directory, source)
    if not os.path.exists(path):
        continue
    data = open(path, "rb").read()
    stem, suffix = os.path.splitext(source)
    step = max(1, len(data) // 60)
    for length in range(0, len(data), step):
        open(os.path.join(directory, "%s-cut%d%s" % (stem, length, suffix)), "wb").write(data[:length])
    if suffix == ".kvx":
        for at in range(0, len(data), max(1, len(data) // 40)):
            for value in (0x00, 0x7F, 0xFF):
                damaged = bytearray(data)
                damaged[at] = value
                name = "%s-byte%d-%d%s" % (stem, at, value, suffix)
                open(os.path.join(directory, name), "wb").write(bytes(damaged))
EOF

# The compiled form of every text description.
for file in "$in"/*.xml; do
  name=$(basename "$file" .xml).compiled.kvx
  b=0 n=0
  "$base/bench/cncfs_gen" compile "$file" "$work/base/$name" 2>/dev/null || b=$?
  "$new/bench/cncfs_gen" compile "$file" "$work/new/$name" 2>/dev/null || n=$?
  if [ "$b" != "$n" ]; then
    differ "cncfs_gen compile $(basename "$file"): exit $b before, $n now"
  elif [ "$b" = 0 ] && ! cmp -s "$work/base/$name" "$work/new/$name"; then
    differ "cncfs_gen compile $(basename "$file"): other bytes"
  fi
done

# The listings, with each drive map.
maps=(- examples/drives.map fuzz/corpus/drivemap/*)
files=("$in"/*)
for i in "${!maps[@]}"; do
  map=${maps[$i]}
  [ "$map" = - ] || map=$PWD/$map
  LD_LIBRARY_PATH= "$new/bench/cncfs_dump" "$base/src/api/libcncfs.so.0" "$map" "${files[@]}" \
    >"$work/base/listing-$i.txt"
  "$new/bench/cncfs_dump" "$new/src/api/libcncfs.so.0" "$map" "${files[@]}" \
    >"$work/new/listing-$i.txt"
  if ! cmp -s "$work/base/listing-$i.txt" "$work/new/listing-$i.txt"; then
    differ "listings with drive map ${maps[$i]} differ:"
    diff "$work/base/listing-$i.txt" "$work/new/listing-$i.txt" | head -n 20 >&2 || true
  fi
done
count=$(ls "$in" | wc -l)
if [ "$failed" = 0 ]; then
  echo "equivalence: $count descriptions x ${#maps[@]} drive maps: identical listings, results and bytes"
fi
exit "$failed"
