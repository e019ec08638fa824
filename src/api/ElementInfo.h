// Preparing and freeing the element records handed to the host.
#pragma once

#include <cstdint>

#include "cncfs.h"

namespace cncfs {

// Buffer sizes of the six texts of a record.
constexpr uint32_t kIdBufferSize = 256;
constexpr uint32_t kNameBufferSize = 256;
constexpr uint32_t kSpareBufferSize = 256;
constexpr uint32_t kTextIdBufferSize = 256;
constexpr uint32_t kPathBufferSize = 260;
constexpr uint32_t kLogicalPathBufferSize = 260;

// Gives the record six zero-filled buffers from the C runtime heap; the integers stay as they
// are. False when a buffer cannot be allocated (the record then holds none).
[[nodiscard]] bool InitElementInfo(ElementInfo* record);
// Frees the six buffers and sets their pointers to null; null pointers are left alone.
void FreeElementInfo(ElementInfo* record);
// An array of count records with all their buffers in one zero-filled block from the C runtime
// heap: the records, then each record's six buffers in field order, record by record. A listing
// then costs one allocation instead of seven per record. Null when memory ran out (or count is 0).
ElementInfo* NewElementInfoArray(uint32_t count);
// Frees an array the host gives back: an array of NewElementInfoArray with its one block (all its
// records, whatever count says); any other array the buffers of its first count records, then the
// array itself.
void FreeElementInfoArray(ElementInfo* records, int count);

// Copies text into a buffer of size bytes, cut to size - 1 characters and terminated.
void CopyText(char* buffer, uint32_t size, const char* text);

}  // namespace cncfs
