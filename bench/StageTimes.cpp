// cncfs_stages FILE [RUNS]: where a load of one description spends its time, stage by stage, as
// the fastest of RUNS runs (5) of each: reading the file alone; tokenising the text, or decoding
// the binary form, into a sink that keeps nothing; building the model (the elements, their
// strings and the text ids, in the load's arena), less the tokenising; building the id index of
// the elements; and freeing everything again. It drives the subsystem libraries as LoadXML does,
// without the process lock.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "ElementIndex.h"
#include "FileStream.h"
#include "LoadArena.h"
#include "SectionBuilder.h"
#include "XmlDocument.h"
#include "XmlParser.h"

namespace {

using namespace cncfs;

// A consumer of node events that keeps nothing.
class Nothing final : public NodeEvents {
 public:
  bool Open(SharedString&, StringPairList&, const NodePlace&) override { return true; }
  bool Open(SharedString&, XmlAttributeList&, const NodePlace&) override { return true; }
  void Text(SharedString&) override {}
  void Close() override {}
  void End(int32_t) override {}
};

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: cncfs_stages FILE [RUNS]\n");
    return 2;
  }
  const char* path = argv[1];
  const int runs = argc == 3 ? std::atoi(argv[2]) : 5;
  const bool binary = XmlDocument::IsBinaryPath(path);
  enum { kRead, kTokenise, kBuild, kIndex, kFree, kStages };
  double best[kStages];
  for (double& stage : best) stage = 1e30;
  for (int run = 0; run < runs; ++run) {
    double spent[kStages] = {};
    double start = Now();
    {
      FileStream file(path, 1, 0);
      static char buffer[64 * 1024];
      while (file.Read(buffer, sizeof buffer) > 0) {
      }
    }
    spent[kRead] = Now() - start;
    int32_t result = kOk;
    start = Now();
    {
      LoadArena arena;
      const LoadArena::Scope scope(&arena);
      Nothing sink;
      result = binary ? XmlDocument::ReadBinary(path, sink) : XmlDocument::ParseText(path, sink);
    }
    spent[kTokenise] = Now() - start;
    {
      LoadArena arena;
      FsTree tree;
      StringMap textIds;
      static_cast<void>(tree.UseArena(&arena));
      textIds.UseArena(&arena);
      start = Now();
      {
        const LoadArena::Scope scope(&arena);
        if (BuildDescription(path, &tree, &textIds) != kOk) result = kXmlReadFailed;
      }
      // The whole read and build; the tokenising is taken off once the best of each is known.
      spent[kBuild] = Now() - start;
      start = Now();
      ElementIndex* index = ElementIndex::Build(tree, &arena);
      spent[kIndex] = Now() - start;
      start = Now();
      ElementIndex::Destroy(index);
      DestroyElements(tree);
      textIds.Clear();
      arena.Clear();
      spent[kFree] = Now() - start;
    }
    if (result != kOk) {
      std::fprintf(stderr, "cncfs_stages: %s does not load\n", path);
      return 1;
    }
    for (int stage = 0; stage < kStages; ++stage) {
      if (spent[stage] < best[stage]) best[stage] = spent[stage];
    }
  }
  const char* const names[kStages] = {"read", binary ? "decode" : "tokenise", "build", "index",
                                      "free"};
  for (int stage = 0; stage < kStages; ++stage) {
    // The build is what the best read and build takes beyond the best tokenising: a difference
    // taken run by run would let one slow tokenising make it small, or even negative.
    const double seconds = stage == kBuild ? best[kBuild] - best[kTokenise] : best[stage];
    std::printf("%-9s %9.2f ms\n", names[stage], seconds * 1e3);
  }
  return 0;
}
