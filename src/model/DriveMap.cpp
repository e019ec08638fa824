#include "DriveMap.h"

#include <cstring>

#include "Crt.h"
#include "FileStream.h"
#include "Memory.h"
#include "MemoryStream.h"
#include "ResultCode.h"

namespace cncfs {

namespace {

// The drive table used when no drive-map file is named, in the order it is inserted. The last
// two keys are element uuids, whose values "$ICO" paths take.
constexpr const char* kBuiltInTable[][2] = {
    {"n:", "/nckfs"},
    {"c:", "./"},
    {"b:", "/card"},
    {"e:", "/tmp/hmi"},
    {"g:", "/card/sda1"},
    {"f:", "/card/oem/telvarion/hmi"},
    {"h:", "/card/user/telvarion/hmi"},
    {"x:", "/tmp/smb/N1"},
    {"y:", "/tmp/smb/N2"},
    {"z:", "/tmp/smb/N3"},
    {"KvOemStartupBmp", "F:\\ico\\startup.bmp"},
    {"KvOemMachineIcon", "F:\\ico\\mtbico.bmp"},
};

// Room for the steps of a translation into a buffer; longer texts are translated as strings.
constexpr uint32_t kTranslationRoom = 1024;

// Writes first and then second to out (size bytes) with a terminator; false when they do not fit.
bool Join(const char* first, const char* second, char* out, uint32_t size) {
  const std::size_t a = std::strlen(first);
  const std::size_t b = std::strlen(second);
  if (a >= size || b >= size - a) return false;
  std::memcpy(out, first, a);
  std::memcpy(out + a, second, b + 1);
  return true;
}

// Copies text to out (size bytes) with every occurrence of from replaced by to, left to right
// and never searching replaced text again, as SharedString::ReplaceAll does; false when the result
// and its terminator do not fit.
bool CopyReplacing(const char* text, const char* from, const char* to, char* out, uint32_t size) {
  const std::size_t fromLength = std::strlen(from);
  const std::size_t toLength = std::strlen(to);
  std::size_t length = 0;
  for (;;) {
    const char* hit = std::strstr(text, from);
    const std::size_t kept =
        hit != nullptr ? static_cast<std::size_t>(hit - text) : std::strlen(text);
    if (kept + (hit != nullptr ? toLength : 0) >= size - length) return false;
    std::memcpy(out + length, text, kept);
    length += kept;
    if (hit == nullptr) break;
    std::memcpy(out + length, to, toLength);
    length += toLength;
    text = hit + fromLength;
  }
  out[length] = '\0';
  return true;
}

// TranslateDrive's text for path, written to out (size bytes, at least 1); false when it or a step
// towards it does not fit.
bool TranslateDriveInto(const StringMap& driveMap, const char* path, char* out, uint32_t size) {
  char key[3] = {path[0], path[0] != '\0' ? path[1] : '\0', '\0'};
  platform::StrLwr(key);
  const SharedString* drive = driveMap.Lookup(key);
  if (drive == nullptr) {
    if (!Join(path, "", out, size)) return false;
  } else {
    const char* rest = key[1] != '\0' ? path + 2 : "";  // what follows the two characters
    if (std::strcmp(key, "n:") == 0) {
      char joined[kTranslationRoom];
      char replaced[kTranslationRoom];
      if (!Join(drive->CStr(), rest, joined, kTranslationRoom) ||
          !CopyReplacing(joined, "MPF", "_N_MPF_DIR", replaced, kTranslationRoom) ||
          !CopyReplacing(replaced, "CMA", "_N_CMA_DIR", out, size)) {
        return false;
      }
    } else if (!Join(drive->CStr(), rest, out, size)) {
      return false;
    }
  }
  for (char* c = out; *c != '\0'; ++c) {
    if (*c == '\\') *c = '/';
  }
  return true;
}

}  // namespace

int32_t FillDriveMap(StringMap* driveMap, const char* path) {
  if (driveMap == nullptr) return kNotLoaded;
  if (path == nullptr) {
    driveMap->Clear();
    for (const auto& row : kBuiltInTable) driveMap->Insert(row[0], row[1]);
    return kOk;
  }
  FileStream file(path, 1, 0);
  if (!file.IsOpen()) return kOk;
  // The map reads each integer and each text on its own, so it reads from a copy of the whole
  // file in memory: one read instead of several per entry. The same bytes give the same entries;
  // a file whose size is unknown, that cannot be had in memory or does not read in one go is read
  // from the file as it is.
  const int32_t size = file.Size();
  void* block = size > 0 ? MemoryAllocate(static_cast<uint32_t>(size)) : nullptr;
  if (block != nullptr && file.Read(block, size) == size) {
    MemoryStream memory(static_cast<uint32_t>(size), block);  // the stream owns the block now
    if (memory.IsOpen()) {
      driveMap->Load(memory);
      return kOk;
    }
  } else {
    MemoryFree(block);
  }
  file.Rewind();
  driveMap->Load(file);
  return kOk;
}

int32_t TranslatePath(StringMap* driveMap, const SharedString& id, SharedString& path) {
  if (driveMap == nullptr) return kOk;
  if (path.StartsWith("$ICO", 0) || path.StartsWith("$LNG", 0)) {
    // The element's own entry, read without adding one: a uuid the map lacks gives the empty
    // path, and the map, which later translations read, stays as it was.
    const SharedString* value = driveMap->Lookup(id.Between("{", "}").CStr());
    path = value != nullptr ? *value : SharedString();
  }
  return TranslateDrive(driveMap, path);
}

const char* TranslatePathText(StringMap* driveMap, const SharedString& id, const SharedString& path,
                              char* buffer, uint32_t size, std::optional<SharedString>* spill) {
  if (driveMap == nullptr) return path.CStr();
  const SharedString* source = &path;
  if (path.StartsWith("$ICO", 0) || path.StartsWith("$LNG", 0)) {
    // The uuid is the text between the first "{" and the next "}", as Between takes it; it is
    // looked up where it stands, so that no string has to be made for it.
    const char* text = id.CStr();
    const char* open = std::strchr(text, '{');
    const char* close = open != nullptr ? std::strchr(open + 1, '}') : nullptr;
    char uuid[kTranslationRoom];
    const std::size_t length = close != nullptr ? static_cast<std::size_t>(close - open - 1) : 0;
    if (length < sizeof(uuid)) {
      std::memcpy(uuid, close != nullptr ? open + 1 : "", length);
      uuid[length] = '\0';
      source = driveMap->Lookup(uuid);  // null when the uuid has none
    } else {
      source = driveMap->Lookup(id.Between("{", "}").CStr());
    }
  }
  // Lookups leave the entries where they are, so source stays valid throughout.
  const char* text = source != nullptr ? source->CStr() : "";
  if (size > 0 && TranslateDriveInto(*driveMap, text, buffer, size)) return buffer;
  SharedString& translated = spill->emplace(source != nullptr ? *source : SharedString());
  TranslateDrive(driveMap, translated);
  return translated.CStr();
}

int32_t TranslateDrive(StringMap* driveMap, SharedString& path) {
  if (driveMap == nullptr) return kOk;
  const SharedString key = path.Substring(0, 2).ToLower();
  if (driveMap->Contains(key)) {
    SharedString translated = driveMap->Find(key);
    translated.Append(path.Length() > 2 ? path.CStr() + 2 : "");
    if (key.Compare("n:", 0) == 0) {
      translated.ReplaceAll("MPF", "_N_MPF_DIR");
      translated.ReplaceAll("CMA", "_N_CMA_DIR");
    }
    path = translated;
  }
  path.ReplaceAll("\\", "/");
  return kOk;
}

}  // namespace cncfs
