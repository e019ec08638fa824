#include "FuzzTarget.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cncfs.h"

namespace cncfs::fuzz {

namespace {

std::string PathOf(const char* suffix) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/cncfs-fuzz-" +
         std::to_string(getpid()) + suffix;
}

void Write(const std::string& path, const void* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  if (size != 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
}

}  // namespace

const char* WriteInput(const uint8_t* data, std::size_t size, const char* suffix) {
  static std::string paths[2];
  std::string& path = paths[std::string(suffix) == ".kvx" ? 1 : 0];
  if (path.empty()) path = PathOf(suffix);
  Write(path, data, size);
  return path.c_str();
}

const char* SmallDescription() {
  static const std::string path = [] {
    const std::string p = PathOf("-small.xml");
    const char text[] =
        "<root><dir uuid='d' type='NCK' path='N:\\MPF'><file uuid='f' type='CF' path='F:\\x'/>"
        "</dir><file uuid='KvOemStartupBmp' type='VIRT' path='$ICO'/>"
        "<dir uuid='c' type='USB' path='C:\\u' attr='user'/></root>"
        "<VirtualNames><d textid='D'/><f textid='F'/></VirtualNames>";
    Write(p, text, sizeof(text) - 1);
    return p;
  }();
  return path.c_str();
}

void LoadAndList(const char* description, const char* driveMap) {
  if (LoadXML(description, driveMap) != 0) {
    int queries = 0;
    for (const int level : {0, 3}) {
      SetAccLvl(level);
      std::vector<std::string> pending;
      ElementInfo* records = nullptr;
      int count = 0;
      if (GetRootElements(&records, &count) == 0) {
        for (int i = 0; i < count; ++i) {
          if ((records[i].kind & 1) != 0) pending.emplace_back(records[i].id);
        }
        ReleaseElementArray(&records, count);
      }
      while (!pending.empty() && ++queries < 4000) {
        const std::string id = pending.back();
        pending.pop_back();
        const char* text = id.c_str();
        records = nullptr;
        count = 0;
        if (GetElements(&text, &records, &count) != 0 || records == nullptr) continue;
        for (int i = 0; i < count; ++i) {
          if ((records[i].kind & 1) != 0) pending.emplace_back(records[i].id);
        }
        ReleaseElementArray(&records, count);
      }
    }
  }
  UnLoad();
}

}  // namespace cncfs::fuzz
