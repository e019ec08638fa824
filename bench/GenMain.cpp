// cncfs_gen: writes the benchmark's input files, descriptions of a shape and size and drive-map
// files, the same bytes for the same arguments.
#include <cstdio>
#include <cstring>
#include <string>

#include "DescriptionGenerator.h"
#include "XmlDocument.h"

namespace {

// Turns the command line into one call of a generator function, and that call's result into the
// exit status: 0 when the output was written, 1 when the work failed, 2 when the arguments make no
// sense. Usage errors are found before a writer runs, so they leave OUT untouched. Help and
// compile are recognised first because they do not follow the general form SHAPE N OUT.
constexpr const char kUsage[] =
    R"(Usage: cncfs_gen SHAPE N OUT [--variant S]
       cncfs_gen compile IN.xml OUT.kvx
Writes a description of N elements, or a drive-map file of N entries, to OUT.

Shapes:
  real      nested directories: 7-20 top-level directories, 3-29 children each,
            N elements of kinds dir, container and file
  wide      one top-level directory holding N files
  deep      a chain of N nested directories (OUT must end in .kvx: the text
            reader stops at 10,000 levels)
  drivemap  a drive-map file of N entries (582k give about 20 MB)

A description OUT ending in .kvx is written in the binary form, anything else
as XML text. compile writes the binary form of a text description. N may end
in k (thousands) or M (millions); S picks one of the generator's pseudo-random sequences,
1 when not given.
)";

int Usage(const char* problem) {
  std::fprintf(stderr, "cncfs_gen: %s\n%s", problem, kUsage);
  return 2;
}

int Failed(const std::string& error) {
  std::fprintf(stderr, "cncfs_gen: %s\n", error.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace cncfs::bench;
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::string error;
  // Has to come before the general form, which also takes argc 4: IN.xml would otherwise be
  // refused as a count.
  if (argc == 4 && std::strcmp(argv[1], "compile") == 0) {
    return CompileDescription(argv[2], argv[3], &error) ? 0 : Failed(error);
  }
  if (argc != 4 && argc != 6) return Usage("wrong number of arguments");
  uint64_t variant = 1;
  if (argc == 6 && (std::strcmp(argv[4], "--variant") != 0 || !ParseCount(argv[5], &variant))) {
    return Usage("the fourth argument may only be --variant S");
  }
  uint64_t count = 0;
  // Counts are parsed in 64 bits but the writers take 32, so a larger N is refused here rather
  // than cut by the cast below: 5000M parses, yet exceeds 4,294,967,295.
  if (!ParseCount(argv[2], &count) || count > UINT32_MAX) return Usage("N is not a count");
  const auto n = static_cast<uint32_t>(count);
  const std::string shapeWord = argv[1];
  const std::string out = argv[3];
  // drivemap is no Shape and ParseShape would refuse it, so it is handled first.
  if (shapeWord == "drivemap") return WriteDriveMap(n, variant, out, &error) ? 0 : Failed(error);
  Shape shape;
  if (!ParseShape(shapeWord, &shape)) return Usage("unknown shape");
  const bool binary = cncfs::XmlDocument::IsBinaryPath(out.c_str());
  if (shape == Shape::kDeep && !binary) return Usage("the deep shape is written as .kvx only");
  const bool written = binary ? WriteBinaryDescription(shape, n, variant, out, &error)
                              : WriteTextDescription(shape, n, variant, out, &error);
  return written ? 0 : Failed(error);
}
