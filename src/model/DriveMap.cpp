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

// Room for the steps of a translation into a buffer; longer texts are made in a block of their own.
constexpr uint32_t kTranslationRoom = 1024;

// Writes first and then second to out (size bytes) with a terminator; false when they do not fit.
[[nodiscard]] bool Join(const char* first, const char* second, char* out, uint32_t size) {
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
[[nodiscard]] bool CopyReplacing(const char* text, const char* from, const char* to, char* out,
                                 uint32_t size) {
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

// TranslateDrive's text for path, written to out with scratch for the steps between, both size
// bytes (at least 1); false when it or a step towards it does not fit.
[[nodiscard]] bool TranslateDriveInto(const StringMap& driveMap, const char* path, char* out,
                                      char* scratch, uint32_t size) {
  char key[3] = {path[0], path[0] != '\0' ? path[1] : '\0', '\0'};
  platform::StrLwr(key);
  const SharedString* drive = driveMap.Lookup(key);
  if (drive == nullptr) {
    if (!Join(path, "", out, size)) return false;
  } else {
    const char* rest = key[1] != '\0' ? path + 2 : "";  // what follows the two characters
    if (std::strcmp(key, "n:") == 0) {
      if (!Join(drive->CStr(), rest, out, size) ||
          !CopyReplacing(out, "MPF", "_N_MPF_DIR", scratch, size) ||
          !CopyReplacing(scratch, "CMA", "_N_CMA_DIR", out, size)) {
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

// Copies n bytes of in to out with every backslash made a slash, eight at a time, and returns the
// offset of the last slash written, or -1 when none is. It reads no byte of in beyond the n, but
// may write up to DriveTranslator::kSlack - 1 bytes of no meaning after them.
int32_t CopySlashed(char* out, const char* in, uint32_t n) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  // The high bit of each byte of word that is 0, and of no other.
  const auto zeroBytes = [](uint64_t word) { return ~(((word & kLow7) + kLow7) | word | kLow7); };
  int32_t last = -1;
  // '\\' ^ '/' turns each backslash into a slash; bytes 0 beyond the text stay 0. The bytes are
  // in memory order from the low end on every target the library is built for.
  const auto step = [&](uint64_t word, uint32_t at) {
    word ^= (zeroBytes(word ^ (kOnes * '\\')) >> 7) * static_cast<uint64_t>('\\' ^ '/');
    const uint64_t slashes = zeroBytes(word ^ (kOnes * '/'));
    if (slashes != 0) last = static_cast<int32_t>(at + (63 - __builtin_clzll(slashes)) / 8);
    return word;
  };
  uint32_t at = 0;
  for (; n - at >= 8; at += 8) {
    uint64_t word;
    std::memcpy(&word, in + at, 8);
    word = step(word, at);
    std::memcpy(out + at, &word, 8);
  }
  if (at < n) {
    const uint32_t take = n - at;
    uint64_t word = 0;
    if (n >= 8) {
      // The last eight bytes, of which the last take are the ones left, moved to the low end.
      std::memcpy(&word, in + n - 8, 8);
      word >>= 8 * (8 - take);
    } else {
      for (uint32_t i = 0; i < take; ++i) {
        word |= static_cast<uint64_t>(static_cast<unsigned char>(in[i])) << (8 * i);
      }
    }
    word = step(word, at);
    std::memcpy(out + at, &word, 8);
  }
  return last;
}

// The drive-map value for the uuid of id, the text between its first "{" and the next "}" as
// Between takes it, looked up where it stands when it fits kTranslationRoom. *found is null when
// the map has no entry for it; false when memory for a longer uuid ran out.
[[nodiscard]] bool LookupUuid(const StringMap& driveMap, const char* id,
                              const SharedString** found) {
  const char* text = id;
  const char* open = std::strchr(text, '{');
  const char* close = open != nullptr ? std::strchr(open + 1, '}') : nullptr;
  const std::size_t length = close != nullptr ? static_cast<std::size_t>(close - open - 1) : 0;
  char small[kTranslationRoom];
  char* uuid = small;
  if (length >= sizeof(small)) {
    uuid = static_cast<char*>(MemoryAllocate(length + 1));
    if (uuid == nullptr) return false;
  }
  std::memcpy(uuid, close != nullptr ? open + 1 : "", length);
  uuid[length] = '\0';
  *found = driveMap.Lookup(uuid);
  if (uuid != small) MemoryFree(uuid);
  return true;
}

}  // namespace

int32_t FillDriveMap(StringMap* driveMap, const char* path) {
  if (driveMap == nullptr) return kNotLoaded;
  if (path == nullptr) {
    driveMap->Clear();
    for (const auto& row : kBuiltInTable) {
      const SharedString key(row[0]);
      const SharedString value(row[1]);
      // The table's keys differ, so Insert fails only for lack of memory, as an empty text does.
      if (key.IsEmpty() || value.IsEmpty() || !driveMap->Insert(key, value)) return kOutOfMemory;
    }
    return kOk;
  }
  FileStream file(path, 1, 0);
  if (!file.IsOpen()) return file.GetError() == kStreamNoState ? kOutOfMemory : kOk;
  // The map reads each integer and each text on its own, so it reads from a copy of the whole
  // file in memory: one read instead of several per entry. The same bytes give the same entries;
  // a file whose size is unknown, that cannot be had in memory or does not read in one go is read
  // from the file as it is.
  const int32_t size = file.Size();
  void* block = size > 0 ? MemoryAllocate(static_cast<uint32_t>(size)) : nullptr;
  if (block != nullptr && file.Read(block, size) == size) {
    MemoryStream memory(static_cast<uint32_t>(size), block);  // the stream owns the block now
    if (memory.IsOpen()) return driveMap->Load(memory);
  } else {
    MemoryFree(block);
  }
  file.Rewind();
  return driveMap->Load(file);
}

bool TranslatePath(StringMap* driveMap, const SharedString& id, SharedString& path) {
  if (driveMap == nullptr) return true;
  if (path.StartsWith("$ICO", 0) || path.StartsWith("$LNG", 0)) {
    // The element's own entry, read without adding one: a uuid the map lacks gives the empty
    // path, and the map, which later translations read, stays as it was.
    const SharedString* value = nullptr;
    if (!LookupUuid(*driveMap, id.CStr(), &value)) return false;
    path = value != nullptr ? *value : SharedString();
  }
  return TranslateDrive(driveMap, path);
}

SpilledText::~SpilledText() {
  MemoryFree(block_);
}

char* SpilledText::Allocate(std::size_t size) {
  MemoryFree(block_);
  block_ = static_cast<char*>(MemoryAllocate(size));
  return block_;
}

namespace {

// The translation of path for the element with id, as TranslatePath makes it, the general way:
// into buffer when it fits its first kTranslationRoom bytes, otherwise into *spill. Null when
// memory ran out.
const char* TranslateInSteps(const StringMap& driveMap, const char* id, const char* path,
                             char* buffer, uint32_t size, SpilledText* spill) {
  const char* text = path;
  if (std::strncmp(path, "$ICO", 4) == 0 || std::strncmp(path, "$LNG", 4) == 0) {
    const SharedString* source = nullptr;
    if (!LookupUuid(driveMap, id, &source)) return nullptr;
    // Lookups leave the entries where they are, so the value's text stays valid throughout.
    text = source != nullptr ? source->CStr() : "";
  }
  char scratch[kTranslationRoom];
  const uint32_t room = size < kTranslationRoom ? size : kTranslationRoom;
  if (room > 0 && TranslateDriveInto(driveMap, text, buffer, scratch, room)) return buffer;
  // A longer text, in a block for the result and one for the steps between: the room doubles
  // until it fits (a replacement makes at most 10 bytes of 3, a drive's path adds its length).
  for (uint64_t n = 4 * (static_cast<uint64_t>(std::strlen(text)) + kTranslationRoom);
       n <= UINT32_MAX / 2; n *= 2) {
    char* block = spill->Allocate(static_cast<std::size_t>(2 * n));
    if (block == nullptr) return nullptr;
    const auto room32 = static_cast<uint32_t>(n);
    if (TranslateDriveInto(driveMap, text, block, block + n, room32)) return block;
  }
  return nullptr;
}

// text with its length and the offset of its last slash.
TranslatedText Measured(const char* text) {
  const char* slash = std::strrchr(text, '/');
  return {text, static_cast<uint32_t>(std::strlen(text)),
          slash != nullptr ? static_cast<int32_t>(slash - text) : -1};
}

}  // namespace

const DriveTranslator::Drive& DriveTranslator::FindDrive(const char* path) {
  char key[3] = {path[0], path[0] != '\0' ? path[1] : '\0', '\0'};
  platform::StrLwr(key);
  for (uint32_t i = 0; i < used_; ++i) {
    if (drives_[i].key[0] == key[0] && drives_[i].key[1] == key[1]) return drives_[i];
  }
  Drive& drive = drives_[used_ < kDrives ? used_++ : (next_++ % kDrives)];
  const SharedString* found = map_->Lookup(key);
  drive.key[0] = key[0];
  drive.key[1] = key[1];
  drive.text = found != nullptr ? found->CStr() : nullptr;
  drive.length = found != nullptr ? static_cast<uint32_t>(std::strlen(drive.text)) : 0;
  drive.ncFiles = std::strcmp(key, "n:") == 0;
  drive.slashedKept = drive.length <= Drive::kSlashedRoom;
  drive.lastSlash = drive.slashedKept ? CopySlashed(drive.slashed, drive.text, drive.length) : -1;
  return drive;
}

TranslatedText DriveTranslator::TranslateQuickly(const char* path, char* buffer, uint32_t size) {
  const TranslatedText none = {nullptr, 0, -1};
  // Icon and language paths take the element's own entry of the map instead.
  if (path[0] == '$' &&
      (std::strncmp(path, "$ICO", 4) == 0 || std::strncmp(path, "$LNG", 4) == 0)) {
    return none;
  }
  const Drive& drive = FindDrive(path);
  if (drive.text != nullptr && drive.ncFiles) return none;
  const char* rest = path;
  uint32_t front = 0;
  if (drive.text != nullptr) {
    rest = drive.key[1] != '\0' ? path + 2 : "";
    front = drive.length;
  }
  const std::size_t restLength = std::strlen(rest);
  if (static_cast<uint64_t>(front) + restLength + kSlack > size) return none;
  int32_t last = -1;
  if (front != 0 && drive.slashedKept) {
    // Eight bytes at a time, as CopySlashed writes: what goes beyond the drive's path lies in the
    // slack, or where the rest is written next.
    for (uint32_t at = 0; at < front; at += 8) std::memcpy(buffer + at, drive.slashed + at, 8);
    last = drive.lastSlash;
  } else if (front != 0) {
    last = CopySlashed(buffer, drive.text, front);
  }
  const auto length = static_cast<uint32_t>(restLength);
  const int32_t restLast = CopySlashed(buffer + front, rest, length);
  if (restLast >= 0) last = static_cast<int32_t>(front) + restLast;
  buffer[front + length] = '\0';
  return {buffer, front + length, last};
}

TranslatedText DriveTranslator::Translate(const char* id, const char* path, char* buffer,
                                          uint32_t size, SpilledText* spill) {
  if (map_ == nullptr) return Measured(path);
  const TranslatedText quick = TranslateQuickly(path, buffer, size);
  if (quick.text != nullptr) return quick;
  const char* text = TranslateInSteps(*map_, id, path, buffer, size, spill);
  return text != nullptr ? Measured(text) : TranslatedText{nullptr, 0, -1};
}

const char* TranslatePathText(StringMap* driveMap, const SharedString& id, const SharedString& path,
                              char* buffer, uint32_t size, SpilledText* spill) {
  DriveTranslator translator(driveMap);
  return translator.Translate(id.CStr(), path.CStr(), buffer, size, spill).text;
}

bool TranslateDrive(StringMap* driveMap, SharedString& path) {
  if (driveMap == nullptr) return true;
  // Each step's string is checked: a text lost for lack of memory would translate differently.
  const uint32_t length = path.Length();
  const SharedString key = path.Substring(0, 2).ToLower();
  if (key.Length() != (length < 2 ? length : 2)) return false;
  if (driveMap->Contains(key)) {
    SharedString translated = driveMap->Find(key);
    const uint32_t expected = translated.Length() + (length > 2 ? length - 2 : 0);
    translated.Append(length > 2 ? path.CStr() + 2 : "");
    if (translated.Length() != expected) return false;
    if (key.Compare("n:", 0) == 0) {
      const SharedString mpf("MPF");
      const SharedString mpfDirectory("_N_MPF_DIR");
      const SharedString cma("CMA");
      const SharedString cmaDirectory("_N_CMA_DIR");
      if (cmaDirectory.IsEmpty() || mpfDirectory.IsEmpty() || cma.IsEmpty() || mpf.IsEmpty() ||
          translated.ReplaceAll(mpf, mpfDirectory) == kOutOfMemory ||
          translated.ReplaceAll(cma, cmaDirectory) == kOutOfMemory) {
        return false;
      }
    }
    path = translated;
  }
  const SharedString backslash("\\");
  const SharedString slash("/");
  if (backslash.IsEmpty() || slash.IsEmpty() || path.ReplaceAll(backslash, slash) == kOutOfMemory) {
    return false;
  }
  return true;
}

}  // namespace cncfs
