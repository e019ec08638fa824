#include "PathVariables.h"

#include <cstring>

namespace cncfs {

namespace {

struct Variable {
  const char* name;
  const char* text;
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

}  // namespace

SharedString ExpandPathVariables(const SharedString& value, PathSlot slot) {
  if (slot < 0 || slot >= kPathSlots) return value;
  SharedString work = value;
  for (const Variable* variable : kRows[slot]) {
    if (variable == nullptr) break;
    const char* text = work.CStr();
    const char* found = std::strstr(text, variable->name);
    if (found == nullptr) continue;
    const auto at = static_cast<uint32_t>(found - text);
    SharedString expanded;
    expanded.AssignBytes(text, at);
    expanded.Append(variable->text);
    expanded.Append(found + std::strlen(variable->name));
    work = expanded;
  }
  return work;
}

}  // namespace cncfs
