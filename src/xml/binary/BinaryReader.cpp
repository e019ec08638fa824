#include "BinaryReader.h"

#include <cstdint>
#include <cstring>
#include <optional>

#include "BinaryFrames.h"
#include "FileStream.h"
#include "FileWindow.h"
#include "ResultCode.h"
#include "ShortTextTable.h"
#include "StringBuffer.h"
#include "XmlNode.h"

namespace cncfs {

namespace {

// Reads the binary file at path through a window and lets read take the records from it, with
// short texts shared while it reads. read's result; kCannotOpen when the file cannot be opened,
// kOutOfMemory when memory for the window or the file's stream cannot be had.
template <typename Read>
int32_t ReadBinaryFile(const char* path, Read read) {
  FileStream file(path, 1, 0);
  if (!file.IsOpen()) return file.GetError() == kStreamNoState ? kOutOfMemory : kCannotOpen;
  const int32_t size = file.Size();
  FileWindow stream(file, size > 0 ? static_cast<uint32_t>(size) : 0, true);
  if (!stream.IsOpen()) return kOutOfMemory;
  ShortTextTable::SwitchOn();
  const int32_t result = read(stream);
  ShortTextTable::SwitchOff();
  return result;
}

// A node record of the plain kind nearly every binary document holds, decoded straight from the
// window: every string with a stored capacity up to 256, a length of at least 1 and its terminator
// as its last byte only (the empty text stored as capacity 0, length 1), at most 64 attributes,
// the whole record, depth included, in the window. Such a record loads as XmlNode::Load loads it;
// anything else is left to XmlNode::Load.
class PlainRecord {
 public:
  PlainRecord(const char* bytes, uint32_t count) : frames_(bytes, count) {}

  // Decodes the record into node and *depth; false when it is not plain (nothing consumed) or
  // memory for a string ran out (*outOfMemory), the node then holding part of the record. A
  // node used for record after record keeps its attribute list's room, and the node name and
  // attribute names that the previous record had at the same places, which records mostly
  // repeat.
  bool Take(XmlNode* node, uint32_t* depth, bool* outOfMemory) {
    uint32_t capacity = 0;
    uint32_t count = 0;
    if (!String(&node->name, outOfMemory, true) || !Integer(&capacity) || !Integer(&count) ||
        count > 64) {
      return false;
    }
    XmlAttributeList& attributes = node->attributes;
    while (attributes.Count() > count) {
      if (!attributes.RemoveAt(attributes.Count() - 1, nullptr)) return Fail(outOfMemory);
    }
    const uint32_t kept = attributes.Count();
    XmlAttribute* reused = kept != 0 ? attributes.MutableAt(0) : nullptr;
    if (kept != 0 && reused == nullptr) return Fail(outOfMemory);
    for (uint32_t i = 0; i < count; ++i) {
      if (i < kept) {
        if (!String(&reused[i].name, outOfMemory, true) ||
            !String(&reused[i].value, outOfMemory, false)) {
          return false;
        }
        continue;
      }
      XmlAttribute attribute(SharedString::Adopt(nullptr), SharedString::Adopt(nullptr));
      if (!String(&attribute.name, outOfMemory, false) ||
          !String(&attribute.value, outOfMemory, false)) {
        return false;
      }
      if (attributes.AppendTaking(attribute) < 0) return Fail(outOfMemory);
    }
    return String(&node->text, outOfMemory, false) && Integer(depth);
  }
  uint32_t Used() const { return static_cast<uint32_t>(frames_.Offset()); }

 private:
  static bool Fail(bool* outOfMemory) {
    *outOfMemory = true;
    return false;
  }
  // One framed 4-byte integer; its checksum is not looked at.
  bool Integer(uint32_t* value) {
    FrameCursor::Problem problem = FrameCursor::Problem::kNone;
    return frames_.Integer<false>(value, &problem);
  }
  // One framed string: capacity, length with terminator, text. With keep, a string that holds
  // the same text already stays as it is.
  bool String(SharedString* out, bool* outOfMemory, bool keep) {
    uint32_t capacity = 0;
    uint32_t n = 0;
    const char* text = frames_.UnverifiedString(&capacity, &n);
    if (text == nullptr || capacity > kInlineCapacity || n == 0 || n > kInlineCapacity ||
        text[n - 1] != '\0') {
      return false;
    }
    if (n == 1) {
      if (capacity != 0) return false;  // an empty text in a block of its own: left to Load
      *out = SharedString();
    } else if (keep && Holds(*out, text, n)) {
      // The same text, which the string's block, shared or compact, reports with the same
      // capacity as a new one would; it holds no byte 0 before its terminator, nor does the
      // stored text then.
    } else {
      bool zero = false;
      StringBuffer* block = ShortTextTable::MakeUnlessZero(text, n - 1, &zero);
      if (zero) return false;
      if (block == nullptr) return Fail(outOfMemory);
      *out = SharedString::Adopt(block);
    }
    return true;
  }

  // True when held is the n bytes at text, its terminator included; reads held no further than
  // its terminator.
  static bool Holds(const SharedString& held, const char* text, uint32_t n) {
    const char* own = held.CStr();
    for (uint32_t i = 0; i < n; ++i) {
      if (own[i] != text[i]) return false;
      if (own[i] == '\0') return i == n - 1;
    }
    return false;
  }

  FrameCursor frames_;
};

// Tells events of the node records of a document tree's stream form where the tree's Load would
// place them, without building the tree: the first record is the top node, which is not opened;
// a deeper record becomes the last child of the node placed last (however much deeper); an
// equal depth its sibling; a shallower one the sibling of an ancestor, climbing no higher than
// the top node. A sibling of the top node is read and dropped, and the top node stays the place
// of the next deeper record. 0, or kOutOfMemory when memory for a node ran out.
int32_t ReadNodes(FileWindow& in, NodeEvents& events) {
  uint32_t count = 0;
  ReadUInt32(in, &count);
  uint32_t previous = 0;  // the depth the previous record gave
  uint32_t open = 0;      // nodes open: the node placed last and its ancestors below the top
  XmlNode plainNode;      // the node of every plain record, its attribute list's room kept
  for (uint32_t i = 0; i < count; ++i) {
    std::optional<XmlNode> loaded;  // made only for a record that is not plain
    XmlNode* node = &plainNode;
    uint32_t depth = 0;
    int32_t got = 4;
    uint32_t inWindow = 0;
    const char* bytes = in.Peek(&inWindow);
    PlainRecord plain(bytes, inWindow);
    bool outOfMemory = false;
    if (plain.Take(&plainNode, &depth, &outOfMemory)) {
      in.Skip(plain.Used());
    } else {
      if (outOfMemory) return kOutOfMemory;
      node = &loaded.emplace();
      if (node->Load(in) == kOutOfMemory) return kOutOfMemory;
      got = ReadUInt32(in, &depth);
    }
    bool placed = i != 0;
    if (i == 0) {
      previous = depth;
    } else if (depth > previous) {
      previous = depth;
    } else {
      // The node placed last closes, and with it one ancestor for each level the record climbs;
      // a record that would climb past the top node is dropped.
      const uint32_t up = previous - depth;
      const uint32_t closing = up < open ? up + 1 : open;
      placed = up < open;
      for (uint32_t n = 0; n < closing; ++n) events.Close();
      open -= closing;
      previous = depth;
    }
    if (placed) {
      if (!events.Open(node->name, node->attributes, {open, NodeForm::kRecord})) {
        return kOutOfMemory;
      }
      ++open;
      if (!node->text.IsEmpty()) events.Text(node->text);
    }
    // Past the end every record would be an empty node of depth 0, which is dropped.
    if (got < 4) break;
  }
  return kOk;
}
}  // namespace

int32_t ReadBinaryTree(const char* path, XmlTree& tree) {
  return ReadBinaryFile(path, [&tree](FileWindow& stream) {
    const int32_t loaded = tree.Load(stream);
    tree.GoRoot();
    return loaded == kTreeNoMemory ? kOutOfMemory : kOk;
  });
}

int32_t ReadBinaryNodes(const char* path, NodeEvents& events) {
  return ReadBinaryFile(path, [&events](FileWindow& stream) {
    const int32_t result = ReadNodes(stream, events);
    events.End(result);
    return result;
  });
}

}  // namespace cncfs
