#include "ElementInfo.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Memory.h"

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

bool InitElementInfo(ElementInfo* record) {
  for (const Field& field : kFields) {
    char* buffer = static_cast<char*>(MemoryAllocate(field.size));
    if (buffer == nullptr) {
      FreeElementInfo(record);
      return false;
    }
    std::memset(buffer, 0, field.size);
    record->*field.text = buffer;
  }
  return true;
}

void FreeElementInfo(ElementInfo* record) {
  for (const Field& field : kFields) {
    MemoryFree(record->*field.text);
    record->*field.text = nullptr;
  }
}

namespace {

constexpr uint32_t kRecordTextBytes = kIdBufferSize + kNameBufferSize + kSpareBufferSize +
                                      kTextIdBufferSize + kPathBufferSize + kLogicalPathBufferSize;
// Whether the count records given back lie in a block of NewElementInfoArray: the first one's
// buffers begin after a whole number of records (at least count), and every one of the records
// has its six buffers exactly where that layout puts them, one after the other without gaps,
// which buffers allocated one by one never are.
bool InOneBlock(const ElementInfo* records, int count) {
  const auto base = reinterpret_cast<uintptr_t>(records);
  const auto texts = reinterpret_cast<uintptr_t>(records[0].id);
  if (texts <= base || (texts - base) % sizeof(ElementInfo) != 0 ||
      (texts - base) / sizeof(ElementInfo) < static_cast<uintptr_t>(count)) {
    return false;
  }
  uintptr_t expected = texts;
  for (int i = 0; i < count; ++i) {
    for (const Field& field : kFields) {
      if (reinterpret_cast<uintptr_t>(records[i].*field.text) != expected) return false;
      expected += field.size;
    }
  }
  return true;
}

}  // namespace

ElementInfo* NewElementInfoArray(uint32_t count) {
  uint32_t bytes = 0;
  if (count == 0 ||
      !CheckedMultiply(count, static_cast<uint32_t>(sizeof(ElementInfo)) + kRecordTextBytes,
                       &bytes)) {
    return nullptr;
  }
  auto* records = static_cast<ElementInfo*>(MemoryAllocate(bytes));
  if (records == nullptr) return nullptr;
  std::memset(static_cast<void*>(records), 0, bytes);
  char* text = reinterpret_cast<char*>(records + count);
  for (uint32_t i = 0; i < count; ++i) {
    for (const Field& field : kFields) {
      records[i].*field.text = text;
      text += field.size;
    }
  }
  return records;
}

void FreeElementInfoArray(ElementInfo* records, int count) {
  if (records == nullptr) return;
  if (count <= 0 || !InOneBlock(records, count)) {
    for (int i = 0; i < count; ++i) FreeElementInfo(&records[i]);
  }
  MemoryFree(records);
}

void CopyText(char* buffer, uint32_t size, const char* text) {
  if (buffer == nullptr || size == 0) return;
  const std::size_t length = text == nullptr ? 0 : std::strlen(text);
  const std::size_t kept = length < size - 1 ? length : size - 1;
  if (kept != 0) std::memcpy(buffer, text, kept);
  buffer[kept] = '\0';
}

}  // namespace cncfs
