#include "PathVariables.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "LoadArena.h"
#include "Memory.h"
#include "ResultCode.h"
#include "StringBuffer.h"

namespace cncfs {

namespace {

struct Variable {
  constexpr Variable(const char* name, const char* text)
      : name(name),
        text(text),
        length(std::char_traits<char>::length(name)),
        textLength(std::char_traits<char>::length(text)) {}
  const char* name;
  const char* text;
  std::size_t length;      // of the name
  std::size_t textLength;  // of the text that replaces it
};

constexpr Variable kCycOemData = {"$CYCOEMDATA$", "B:\\oem\\telvarion\\hmi\\cycles\\"};
constexpr Variable kHmiOemData = {"$HMIOEMDATA$", "F:\\"};
constexpr Variable kHmiUserData = {"$HMIUSERDATA$", "H:\\"};
constexpr Variable kTmp = {"$TMP$", "B:\\system\\tmp\\"};
constexpr Variable kHmiOemArchive = {"$HMIOEMARCHIVE$", "B:\\oem\\telvarion\\data\\archive"};
constexpr Variable kHmiUserArchive = {"$HMIUSERARCHIVE$", "B:\\user\\telvarion\\data\\archive"};
constexpr Variable kHmiVeltran = {"$HMIVELTRAN$", "B:\\veltran\\telvarion\\hmi\\"};

// The variables expanded for each path slot, in the order they are tried.
constexpr const Variable* kRows[kPathSlots][6] = {
    {&kCycOemData, &kHmiOemData, &kHmiUserData, &kTmp, &kHmiOemArchive, &kHmiUserArchive},
    {&kHmiOemData, &kHmiUserData, &kTmp},
    {&kHmiOemData, &kHmiUserData, &kTmp},
    {&kHmiOemData, &kCycOemData},
    {&kHmiVeltran},
};

// The most the variables of a slot's row can add to a text, each replacing one occurrence.
constexpr std::size_t RowGrowth(int slot) {
  std::size_t growth = 0;
  for (const Variable* variable : kRows[slot]) {
    if (variable != nullptr && variable->textLength > variable->length) {
      growth += variable->textLength - variable->length;
    }
  }
  return growth;
}
constexpr std::size_t kRowGrowth[kPathSlots] = {RowGrowth(0), RowGrowth(1), RowGrowth(2),
                                                RowGrowth(3), RowGrowth(4)};

// The first occurrence of a variable's name in text, as strstr finds it: every name begins with a
// dollar sign, so only the places of dollar signs are compared.
// The byte after the dollar sign settles most places without a comparison.
const char* FindVariable(const char* text, const Variable& variable) {
  for (const char* at = std::strchr(text, '$'); at != nullptr; at = std::strchr(at + 1, '$')) {
    if (at[1] == variable.name[1] && std::strncmp(at, variable.name, variable.length) == 0) {
      return at;
    }
  }
  return nullptr;
}

// The places of the dollar signs in text, in order, where a variable can begin: up to kPlaces of
// them. False when the text has more; then FindVariable searches the text itself.
constexpr std::size_t kPlaces = 16;
[[nodiscard]] bool DollarPlaces(const char* text, std::size_t* places, std::size_t* count) {
  *count = 0;
  for (const char* at = std::strchr(text, '$'); at != nullptr; at = std::strchr(at + 1, '$')) {
    if (*count == kPlaces) return false;
    places[(*count)++] = static_cast<std::size_t>(at - text);
  }
  return true;
}

// FindVariable through the places of the dollar signs of text, which a path holds a few of: the
// text is searched once for them rather than once for each variable of a row.
const char* FindVariableAt(const char* text, const std::size_t* places, std::size_t count,
                           const Variable& variable) {
  for (std::size_t i = 0; i < count; ++i) {
    const char* at = text + places[i];
    if (at[1] == variable.name[1] && std::strncmp(at, variable.name, variable.length) == 0) {
      return at;
    }
  }
  return nullptr;
}

}  // namespace

bool ExpandPathVariables(const SharedString& value, PathSlot slot, SharedString* expanded,
                         LoadArena* arena) {
  // Every variable begins with a dollar sign: a text without one has nothing to expand.
  const char* text = value.CStr();
  if (slot < 0 || slot >= kPathSlots || std::strchr(text, '$') == nullptr) {
    *expanded = value;
    return true;
  }
  // The replacements are made one after the other in one work area, which holds the text and
  // what each of a row's variables can add to it, and the result is copied once into a compact
  // block of its size: the capacity a string of its length reports.
  const std::size_t length = std::strlen(text);
  const std::size_t growth = kRowGrowth[slot];
  if (length > UINT32_MAX - 1 - growth) return false;
  char small[1024];
  char* work = small;
  if (length + growth + 1 > sizeof(small)) {
    work = static_cast<char*>(MemoryAllocate(length + growth + 1));
    if (work == nullptr) return false;
  }
  std::memcpy(work, text, length + 1);
  std::size_t n = length;
  bool replaced = false;
  std::size_t places[kPlaces];
  std::size_t count = 0;
  bool placed = DollarPlaces(work, places, &count);
  for (const Variable* variable : kRows[slot]) {
    if (variable == nullptr) break;
    char* found = const_cast<char*>(placed ? FindVariableAt(work, places, count, *variable)
                                           : FindVariable(work, *variable));
    if (found == nullptr) continue;
    const std::size_t replacement = variable->textLength;
    const char* rest = found + variable->length;
    std::memmove(found + replacement, rest, static_cast<std::size_t>(work + n - rest) + 1);
    std::memcpy(found, variable->text, replacement);
    n = n - variable->length + replacement;
    replaced = true;
    if (placed) {
      // The variable's own dollar signs are gone, and those after it moved with the rest; the
      // replacement holds none.
      const auto at = static_cast<std::size_t>(found - work);
      std::size_t kept = 0;
      for (std::size_t i = 0; i < count; ++i) {
        if (places[i] < at) {
          places[kept++] = places[i];
        } else if (places[i] >= at + variable->length) {
          places[kept++] = places[i] - variable->length + replacement;
        }
      }
      count = kept;
    }
  }
  StringBuffer* block = nullptr;
  const bool made = !replaced || AllocateCompact(&block, static_cast<uint32_t>(n + 1),
                                                 static_cast<uint32_t>(n + 1), arena) == kOk;
  if (made && replaced) std::memcpy(block->text, work, n + 1);
  if (work != small) MemoryFree(work);
  if (!made) return false;
  *expanded = replaced ? SharedString::Adopt(block) : value;
  return true;
}

}  // namespace cncfs
