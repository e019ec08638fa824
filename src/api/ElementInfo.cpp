#include "ElementInfo.h"

#include <cstddef>
#include <cstring>

#include "Memory.h"
#include "ResultCode.h"

namespace cncfs {

namespace {

struct Field {
  char* ElementInfo::*text;
  uint32_t size;
};

constexpr Field kFields[] = {
    {&ElementInfo::id, kIdBufferSize},       {&ElementInfo::name, kNameBufferSize},
    {&ElementInfo::spare, kSpareBufferSize}, {&ElementInfo::textId, kTextIdBufferSize},
    {&ElementInfo::path, kPathBufferSize},   {&ElementInfo::logicalPath, kLogicalPathBufferSize},
};

}  // namespace

// The record is read by hosts directly: on a 32-bit target six pointers and three integers,
// 36 bytes without gaps.
static_assert(sizeof(void*) != 4 || sizeof(ElementInfo) == 36, "record layout");
static_assert(sizeof(void*) != 4 || offsetof(ElementInfo, logicalPath) == 20, "record layout");
static_assert(sizeof(void*) != 4 || offsetof(ElementInfo, accessLevel) == 24, "record layout");
static_assert(sizeof(void*) != 4 || offsetof(ElementInfo, kind) == 32, "record layout");

int32_t InitElementInfo(ElementInfo* record) {
  for (const Field& field : kFields) {
    char* buffer = static_cast<char*>(MemoryAllocate(field.size));
    if (buffer == nullptr) {
      FreeElementInfo(record);
      return kOutOfMemory;
    }
    std::memset(buffer, 0, field.size);
    record->*field.text = buffer;
  }
  return kOk;
}

void FreeElementInfo(ElementInfo* record) {
  for (const Field& field : kFields) {
    MemoryFree(record->*field.text);
    record->*field.text = nullptr;
  }
}

void CopyText(char* buffer, uint32_t size, const char* text) {
  if (buffer == nullptr || size == 0) return;
  const std::size_t length = text == nullptr ? 0 : std::strlen(text);
  const std::size_t kept = length < size - 1 ? length : size - 1;
  if (kept != 0) std::memcpy(buffer, text, kept);
  buffer[kept] = '\0';
}

}  // namespace cncfs
