// The drive map: which controller path each drive key of a description path stands for, and the
// translation of an element's stored path into the path on the controller.
#pragma once

#include <cstddef>
#include <cstdint>

#include "SharedString.h"
#include "StringMap.h"

namespace cncfs {

// Fills driveMap from the drive-map file at path (the file's entries replace the map's), or with
// the built-in table when path is null. A file that cannot be opened leaves the map as it was.
// 0; kNotLoaded when there is no map; kOutOfMemory when memory for the entries or for reading the
// file ran out (the map then holds what was read before).
[[nodiscard]] int32_t FillDriveMap(StringMap* driveMap, const char* path);

// Translates path in place for the element with id "{uuid}": a path beginning with "$ICO" or
// "$LNG" is replaced by the map's value for the uuid (the empty text when the map lacks it; the
// map is only read), then the drive is translated. 0, or kOutOfMemory when memory for a step ran
// out (path is then not to be used); without a map nothing changes.
[[nodiscard]] int32_t TranslatePath(StringMap* driveMap, const SharedString& id,
                                    SharedString& path);

// A translation too long for the caller's buffer: a block of its own, freed with this object.
class SpilledText {
 public:
  SpilledText() = default;
  SpilledText(const SpilledText&) = delete;
  SpilledText& operator=(const SpilledText&) = delete;
  ~SpilledText();

  // Replaces the block by one of size bytes; null when it cannot be allocated.
  char* Allocate(std::size_t size);

 private:
  char* block_ = nullptr;
};

// The text TranslatePath makes of path for the element with id "{uuid}", with the same lookups,
// without changing path or the map: written to buffer (size bytes) when it fits there with its
// terminator, which needs no allocation for up to 1024 bytes, otherwise made in *spill. Returns
// the text, which lives as long as path, buffer and *spill do; null when memory for a text too
// long for the buffer ran out.
const char* TranslatePathText(StringMap* driveMap, const SharedString& id, const SharedString& path,
                              char* buffer, uint32_t size, SpilledText* spill);

// Replaces the drive key (the first two characters, lowered) by the map's path for it; for the NC
// file system "n:" also "MPF" and "CMA" by their directory names; then every backslash by a slash.
// 0, or kOutOfMemory when memory for a step ran out; without a map nothing changes.
[[nodiscard]] int32_t TranslateDrive(StringMap* driveMap, SharedString& path);

}  // namespace cncfs
