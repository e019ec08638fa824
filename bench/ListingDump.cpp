// cncfs_dump LIBRARY DRIVEMAP FILE...: loads each description through the six functions of the
// shared library LIBRARY (opened at run time, so that one program can drive two builds of it) and
// prints everything a host can observe of it: the result of LoadXML, and at the access levels 0, 3
// and 7 the whole listing, every field of every record, each directory expanded once in
// pre-order, with the result and count of every query. DRIVEMAP "-" is the built-in drive table.
// bench/equivalence.sh compares the output of two builds.
#include <dlfcn.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "cncfs.h"

namespace {

struct Library {
  decltype(&LoadXML) load = nullptr;
  decltype(&SetAccLvl) setLevel = nullptr;
  decltype(&GetRootElements) roots = nullptr;
  decltype(&GetElements) children = nullptr;
  decltype(&ReleaseElementArray) release = nullptr;
  decltype(&UnLoad) unload = nullptr;
};

template <typename Function>
bool Resolve(void* handle, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(dlsym(handle, name));
  if (*function == nullptr) std::fprintf(stderr, "cncfs_dump: %s not found\n", name);
  return *function != nullptr;
}

bool Open(const char* path, Library* library) {
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "cncfs_dump: %s\n", dlerror());
    return false;
  }
  return Resolve(handle, "LoadXML", &library->load) &&
         Resolve(handle, "SetAccLvl", &library->setLevel) &&
         Resolve(handle, "GetRootElements", &library->roots) &&
         Resolve(handle, "GetElements", &library->children) &&
         Resolve(handle, "ReleaseElementArray", &library->release) &&
         Resolve(handle, "UnLoad", &library->unload);
}

void PrintRecord(const ElementInfo& record, int depth) {
  std::printf("%d\t%s\t%s\t%s\t%s\t%s\t%s\t%d\t%d\t%d\n", depth, record.id, record.name,
              record.spare, record.textId, record.path, record.logicalPath, record.accessLevel,
              record.deviceType, record.kind);
}

// The listing at the current level: the top-level elements, then, depth first and without
// recursion, the children of every directory whose id was not expanded before.
void PrintListing(const Library& library) {
  struct Pending {
    std::string id;
    int depth;
  };
  std::vector<Pending> pending;
  std::set<std::string> expanded;
  ElementInfo* records = nullptr;
  int count = -1;
  int result = library.roots(&records, &count);
  std::printf("roots %d %d\n", result, count);
  int depth = 0;
  for (;;) {
    if (result == 0 && count > 0 && records != nullptr) {
      for (int i = count - 1; i >= 0; --i) {
        if (records[i].kind == 1) pending.push_back({records[i].id, depth + 1});
      }
      for (int i = 0; i < count; ++i) PrintRecord(records[i], depth);
      library.release(&records, count);
    }
    records = nullptr;
    while (!pending.empty() && !expanded.insert(pending.back().id).second) pending.pop_back();
    if (pending.empty()) return;
    const Pending next = pending.back();
    pending.pop_back();
    const char* id = next.id.c_str();
    count = -1;
    result = library.children(&id, &records, &count);
    depth = next.depth;
    std::printf("children %s %d %d\n", id, result, count);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: cncfs_dump LIBRARY DRIVEMAP|- FILE...\n");
    return 2;
  }
  Library library;
  if (!Open(argv[1], &library)) return 1;
  const std::string map = argv[2];
  for (int i = 3; i < argc; ++i) {
    std::printf("== %s\n", argv[i]);
    const int loaded = library.load(argv[i], map == "-" ? nullptr : map.c_str());
    std::printf("LoadXML %d\n", loaded);
    for (const int level : {0, 3, 7}) {
      std::printf("level %d\n", library.setLevel(level));
      PrintListing(library);
    }
    library.setLevel(3);
    std::printf("UnLoad %d\n", library.unload());
  }
  return 0;
}
