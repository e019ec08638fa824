// The elements of the controller's file system as the description lists them: directories,
// containers (directories that group others), files, the ROOT element of each load and the
// up-directory pseudo element inside every directory. The kinds differ only in the flags their
// constructors set.
#pragma once

#include <cstdint>
#include <cstring>

#include "SharedString.h"

namespace cncfs {

// Flag bits of an element. Only FlagFile and FlagDirectory are read anywhere; the others record
// what the description said.
enum FsFlag : uint32_t {
  FlagValid = 0x1,
  FlagUsb = 0x2,
  FlagDpx = 0x4,
  FlagCf = 0x8,
  FlagRs232 = 0x10,
  FlagNck = 0x20,
  FlagPlc = 0x40,
  FlagFile = 0x100,
  FlagDirectory = 0x200,
  FlagUpDirectory = 0x100000,
  FlagRoot = 0x200000,
  FlagContainer = 0x800000,
};

// The path slots, by the description attribute that fills each.
enum PathSlot : int {
  kPathSlot = 0,         // "path"
  kInputPathSlot = 1,    // "input_path"
  kOutputPathSlot = 2,   // "output_path"
  kSpecialPathSlot = 3,  // "special_path"
  kDefPathSlot = 4,      // "def_path"
};
constexpr int kPathSlots = 5;

// Access levels: lower is more privileged.
constexpr uint16_t kDefaultAccessLevel = 7;

// The id of every up-directory element.
constexpr const char* kUpDirectoryId = "{KvDirUp}";

class FsElement {
 public:
  FsElement(const FsElement&) = delete;
  FsElement& operator=(const FsElement&) = delete;

  virtual ~FsElement();
  // id := "{" + name + "}". False, with the id unchanged, when memory for it ran out.
  [[nodiscard]] virtual bool SetId(const SharedString& name);
  // SetId for a name the caller hands over: its block becomes the id's when it has the room.
  [[nodiscard]] bool TakeId(SharedString&& name);
  virtual void SetType(const SharedString& text);
  virtual void SetExtension(const SharedString& text);
  // Slots outside 0..4 are ignored.
  virtual void SetPath(const SharedString& text, int slot);
  virtual void SetRecycle(const SharedString& text);
  // SetPath, SetExtension and SetRecycle that say whether the text was kept: false, with the
  // slot unchanged, when memory for the element's room of rarely set texts ran out (the setters
  // then leave the slot as it was).
  [[nodiscard]] bool StorePath(const SharedString& text, int slot);
  // StorePath of a text the caller hands over: the slot takes its block.
  [[nodiscard]] bool StorePath(SharedString&& text, int slot);
  [[nodiscard]] bool StoreExtension(const SharedString& text);
  [[nodiscard]] bool StoreRecycle(const SharedString& text);
  // Keeps the low 16 bits.
  virtual void SetAccessLevel(int level);
  virtual void AddFlags(uint32_t bits);
  [[nodiscard]] virtual bool IsDirectory() const;
  [[nodiscard]] virtual bool IsFile() const;
  [[nodiscard]] virtual bool HasPath(int slot) const;
  // Slot slot when it is set, otherwise slot 0.
  virtual SharedString GetPath(int slot) const;
  // The text of path slot, which must have a path, without taking a reference to it: for
  // readers of many elements, which copy it at once. It stays valid while the element keeps
  // that path.
  const char* PathText(int slot) const { return PathBlock(slot)->text; }
  virtual SharedString GetId() const;
  virtual SharedString GetType() const;
  // The type's text without taking a reference to it, as PathText.
  const char* TypeText() const { return type_ != nullptr ? type_->text : ""; }
  virtual uint16_t GetAccessLevel() const;

  uint32_t Flags() const { return flags_; }
  // The id itself, for readers that look at many elements: GetId without taking a reference.
  const SharedString& Id() const { return id_; }
  // True for the id of up-directory elements, which no listing or lookup shows.
  [[nodiscard]] bool HasUpDirectoryId() const {
    return std::strcmp(id_.CStr(), kUpDirectoryId) == 0;
  }
  // Settles every text of the element in arena (SharedString::Settle): the element then needs no
  // destructor. False when memory ran out; the texts settled before stay so.
  [[nodiscard]] bool Settle(LoadArena* arena);

 protected:
  // Sets the device flags of the type word w; the type itself is stored by SetType.
  explicit FsElement(const SharedString& w);
  // The id itself, shared, for the kinds whose id is the same text in every element.
  void ShareId(const SharedString& id) { id_ = id; }

 private:
  // The texts most elements leave unset: path slots 1 to 4, the extension and the recycle mark.
  // They live in a side block that the first of them to be set makes, on the heap until the
  // element settles and then in its arena: of the elements of a description one in eight sets
  // any, and the element is a third of its size without room for them.
  enum RareText { kRarePaths = 0, kRareExtension = kPathSlots - 1, kRareRecycle, kRareTexts };
  struct RareTexts {
    StringBuffer* blocks[kRareTexts];
  };

  // A text held as its block alone, with one reference (null reads as the empty text, as in a
  // string without block): a SharedString would add its table pointer to each.
  static void Hold(StringBuffer** held, const SharedString& text);
  static SharedString Share(StringBuffer* held);
  static bool IsEmptyBlock(const StringBuffer* held) {
    return held == nullptr || held->text[0] == '\0';
  }
  // Holds block, with the caller's reference, in the side block, made when it is missing; false,
  // with the reference dropped, when memory for it ran out.
  [[nodiscard]] bool StoreRare(int index, StringBuffer* block);
  StringBuffer* RareBlock(int index) const {
    return rare_ != nullptr ? rare_->blocks[index] : nullptr;
  }
  const StringBuffer* PathBlock(int slot) const {
    return slot == kPathSlot ? path_ : RareBlock(kRarePaths + slot - 1);
  }

  // The texts start without block, which reads as the empty text: most of them are set once or
  // never, and an element then costs no reference to the shared empty block for each.
  uint32_t flags_ = 0;
  uint16_t accessLevel_ = kDefaultAccessLevel;
  bool rareInArena_ = false;  // the side block lives in an arena, which frees it
  SharedString id_ = SharedString::Adopt(nullptr);
  StringBuffer* type_ = nullptr;
  StringBuffer* path_ = nullptr;  // path slot 0
  RareTexts* rare_ = nullptr;
};

// True for the type words that mean something to the library: the devices ("USB", "NCK", "PLC",
// "CF", "RS232", "DPX") and "VIRT", compared case-sensitively.
[[nodiscard]] bool IsKnownTypeWord(const SharedString& w);

// A "dir" entry, and the ROOT element (type word "ROOT").
class FsDirectory : public FsElement {
 public:
  explicit FsDirectory(const SharedString& w);
};

// A "container" entry.
class FsContainer : public FsDirectory {
 public:
  explicit FsContainer(const SharedString& w);
};

// The up-directory pseudo element, id "{KvDirUp}", first child of every built directory. When
// memory for the id runs out it is made without it; AddUpDirectory refuses such an element.
class FsUpDirectory : public FsDirectory {
 public:
  explicit FsUpDirectory(const SharedString& w);
  // An up-directory element that shares id, which must be "{KvDirUp}", so that the up-directory
  // elements of one load hold one id block together.
  FsUpDirectory(const SharedString& w, const SharedString& id);
};

// A "file" entry.
class FsFile : public FsElement {
 public:
  explicit FsFile(const SharedString& w);
};

}  // namespace cncfs
