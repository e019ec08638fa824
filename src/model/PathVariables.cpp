#include "PathVariables.h"

#include <cstring>
#include <string>
#include <utility>

#include "Memory.h"

namespace cncfs {

namespace {

struct Variable {
  constexpr Variable(const char* name, const char* text)
      : name(name), text(text), length(std::char_traits<char>::length(name)) {}
  const char* name;
  const char* text;
  std::size_t length;  // of the name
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

}  // namespace

bool ExpandPathVariables(const SharedString& value, PathSlot slot, SharedString* expanded) {
  // Every variable begins with a dollar sign: a text without one has nothing to expand.
  if (slot < 0 || slot >= kPathSlots || std::strchr(value.CStr(), '$') == nullptr) {
    *expanded = value;
    return true;
  }
  SharedString work = value;
  for (const Variable* variable : kRows[slot]) {
    if (variable == nullptr) break;
    const char* text = work.CStr();
    const char* found = FindVariable(text, *variable);
    if (found == nullptr) continue;
    // The text before the variable, its replacement, and the text after it, in one block of the
    // size of the result.
    const std::size_t at = static_cast<std::size_t>(found - text);
    const char* rest = found + variable->length;
    char small[512];
    char* before = small;
    if (at >= sizeof(small)) {
      before = static_cast<char*>(MemoryAllocate(at + 1));
      if (before == nullptr) return false;
    }
    std::memcpy(before, text, at);
    before[at] = '\0';
    SharedString joined;
    const bool made = joined.AssignJoined(before, variable->text, rest);
    if (before != small) MemoryFree(before);
    if (!made) return false;
    work = std::move(joined);
  }
  *expanded = std::move(work);
  return true;
}

}  // namespace cncfs
