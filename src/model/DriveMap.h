// The drive map: which controller path each drive key of a description path stands for, and the
// translation of an element's stored path into the path on the controller.
#pragma once

#include <cstdint>
#include <optional>

#include "SharedString.h"
#include "StringMap.h"

namespace cncfs {

// Fills driveMap from the drive-map file at path (the file's entries replace the map's), or with
// the built-in table when path is null. A file that cannot be opened leaves the map as it was.
// 0, or -1 when there is no map.
int32_t FillDriveMap(StringMap* driveMap, const char* path);

// Translates path in place for the element with id "{uuid}": a path beginning with "$ICO" or
// "$LNG" is replaced by the map's value for the uuid (the empty text when the map lacks it; the
// map is only read), then the drive is translated. Always 0; without a map nothing changes.
int32_t TranslatePath(StringMap* driveMap, const SharedString& id, SharedString& path);

// The text TranslatePath makes of path for the element with id "{uuid}", with the same lookups,
// but without changing path and without allocating: written to buffer (size bytes) when it fits
// there with its terminator, otherwise made in *spill. Returns the text, which lives as long as
// path, buffer and *spill do.
const char* TranslatePathText(StringMap* driveMap, const SharedString& id, const SharedString& path,
                              char* buffer, uint32_t size, std::optional<SharedString>* spill);

// Replaces the drive key (the first two characters, lowered) by the map's path for it; for the NC
// file system "n:" also "MPF" and "CMA" by their directory names; then every backslash by a slash.
// Always 0; without a map nothing changes.
int32_t TranslateDrive(StringMap* driveMap, SharedString& path);

}  // namespace cncfs
