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
// map is only read), then the drive is translated. False when memory for a step ran out (path is
// then not to be used); without a map nothing changes.
[[nodiscard]] bool TranslatePath(StringMap* driveMap, const SharedString& id, SharedString& path);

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

// A translated path as DriveTranslator makes it.
struct TranslatedText {
  const char* text;   // null when memory for a text too long for the buffer ran out
  uint32_t length;    // of text up to its terminator
  int32_t lastSlash;  // offset of text's last slash; -1 for none
};

// Translates the stored paths of many elements against one drive map, as TranslatePath does,
// without changing the paths or the map. The paths of a sibling list mostly begin with the same
// drive key: the translator keeps the entries of the last few drive keys it met, and the map is
// then searched once for each rather than once for every path. The map must stay as it is while
// the translator is used.
class DriveTranslator {
 public:
  // The bytes after a translated text that a translation into a buffer may write: its terminator
  // and bytes of no meaning. A buffer this much longer than the texts it is to hold gets each of
  // them written eight bytes at a time.
  static constexpr uint32_t kSlack = 8;

  // Without driveMap, every path is its own translation.
  explicit DriveTranslator(const StringMap* driveMap) : map_(driveMap) {}
  DriveTranslator(const DriveTranslator&) = delete;
  DriveTranslator& operator=(const DriveTranslator&) = delete;

  // The text TranslatePath makes of path for the element with id "{uuid}", with the same lookups.
  // It is written to buffer (size bytes) when it fits there: with the kSlack bytes after it when
  // no more than the drive's path replaces the drive key, otherwise with its terminator within
  // the buffer's first 1024 bytes. Any other text is made in *spill. The text lives as long as
  // path, buffer, *spill and the map's entries do.
  TranslatedText Translate(const char* id, const char* path, char* buffer, uint32_t size,
                           SpilledText* spill);

 private:
  struct Drive {
    static constexpr uint32_t kSlashedRoom = 64;
    char key[2];       // the path's first two characters, lowered as the translation lowers them
    const char* text;  // the drive's path; null when the map has no entry for the key
    uint32_t length;   // of text up to its terminator
    bool ncFiles;      // the key is "n:", whose translation renames two directories as well
    // A text of up to kSlashedRoom bytes with its backslashes made slashes, and the offset of its
    // last slash (-1 for none).
    bool slashedKept;
    int32_t lastSlash;
    char slashed[kSlashedRoom + kSlack];
  };
  static constexpr uint32_t kDrives = 4;

  // The entry for the drive key of path, which the map must be there for.
  const Drive& FindDrive(const char* path);
  // The translation of a path that needs no more than its drive's path in place of its drive
  // key, into buffer; text null, writing nothing, for any other path and for a text that does
  // not fit.
  TranslatedText TranslateQuickly(const char* path, char* buffer, uint32_t size);

  const StringMap* map_;
  Drive drives_[kDrives];
  uint32_t used_ = 0;
  uint32_t next_ = 0;
};

// The text DriveTranslator::Translate makes of path, for a single path; null when memory for a
// text too long for the buffer ran out.
const char* TranslatePathText(StringMap* driveMap, const SharedString& id, const SharedString& path,
                              char* buffer, uint32_t size, SpilledText* spill);

// Replaces the drive key (the first two characters, lowered) by the map's path for it; for the NC
// file system "n:" also "MPF" and "CMA" by their directory names; then every backslash by a slash.
// False when memory for a step ran out; without a map nothing changes.
[[nodiscard]] bool TranslateDrive(StringMap* driveMap, SharedString& path);

}  // namespace cncfs
