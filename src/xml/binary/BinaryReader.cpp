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

// The binary form's window: four times the text's, a quarter of the reads for its larger file,
// and still within a core's second-level cache beside the strings made from it.
constexpr uint32_t kBinaryWindow = 4 * FileWindow::kWindow;

// Reads the binary file at path through a window and lets read take the records from it, with
// short texts shared while it reads. read's result; kCannotOpen when the file cannot be opened,
// kOutOfMemory when memory for the window or the file's stream cannot be had.
template <typename Read>
[[nodiscard]] int32_t ReadBinaryFile(const char* path, Read read) {
  FileStream file(path, 1, 0);
  if (!file.IsOpen()) return file.GetError() == kStreamNoState ? kOutOfMemory : kCannotOpen;
  const int32_t size = file.Size();
  FileWindow stream(file, size > 0 ? static_cast<uint32_t>(size) : 0, true, kBinaryWindow);
  if (!stream.IsOpen()) return kOutOfMemory;
  ShortTextTable::SwitchOn();
  const int32_t result = read(stream);
  ShortTextTable::SwitchOff();
  return result;
}

// The node records of the plain kind nearly every binary document holds, decoded straight from
// the window: every string with a stored capacity up to 256, a length of at least 1 and its
// terminator as its last byte only (the empty text stored as capacity 0, length 1), at most 64
// attributes, the whole record, depth included, in the window. Such a record loads as
// XmlNode::Load loads it; anything else is left to XmlNode::Load.
//
// One decoder serves record after record, into the one node it owns: the node keeps its attribute
// list's room, and the decoder the short names (the node's and its attributes', by place) it
// made last, which records mostly repeat: a name equal to the one at its place is shared again,
// with one comparison and no lookup. Long names (the display names' ids) are made each time and
// not kept, so that a consumer taking one holds its block alone.
class PlainDecoder {
 public:
  static constexpr uint32_t kMostAttributes = 64;

  // Decodes the record at bytes, count of them in the window, into Node() and *depth; false when
  // it is not plain (nothing consumed) or memory for a string ran out (*outOfMemory), the node then
  // holding part of the record.
  [[nodiscard]] bool Take(const char* bytes, uint32_t count, uint32_t* depth, bool* outOfMemory) {
    FrameCursor frames(bytes, count);
    uint32_t capacity = 0;
    uint32_t attributeCount = 0;
    if (!Name(frames, &names_[0], &node_.name, outOfMemory) || !Integer(frames, &capacity) ||
        !Integer(frames, &attributeCount) || attributeCount > kMostAttributes) {
      return false;
    }
    XmlAttributeList& attributes = node_.attributes;
    while (attributes.Count() > attributeCount) {
      if (!attributes.RemoveAt(attributes.Count() - 1, nullptr)) return Fail(outOfMemory);
    }
    const uint32_t kept = attributes.Count();
    XmlAttribute* reused = kept != 0 ? attributes.MutableAt(0) : nullptr;
    if (kept != 0 && reused == nullptr) return Fail(outOfMemory);
    for (uint32_t i = 0; i < attributeCount; ++i) {
      if (i < kept) {
        if (!Name(frames, &names_[1 + i], &reused[i].name, outOfMemory) ||
            !Value(frames, &reused[i].value, outOfMemory)) {
          return false;
        }
        continue;
      }
      XmlAttribute attribute(SharedString::Adopt(nullptr), SharedString::Adopt(nullptr));
      if (!Name(frames, &names_[1 + i], &attribute.name, outOfMemory) ||
          !Value(frames, &attribute.value, outOfMemory)) {
        return false;
      }
      if (attributes.AppendTaking(attribute) < 0) return Fail(outOfMemory);
    }
    if (!Value(frames, &node_.text, outOfMemory) || !Integer(frames, depth)) return false;
    used_ = static_cast<uint32_t>(frames.Offset());
    return true;
  }
  // The bytes the last record taken held.
  uint32_t Used() const { return used_; }
  XmlNode& Node() { return node_; }

 private:
  // A short name the decoder made last at one place, with its length; empty at first.
  struct KeptName {
    SharedString block;
    uint32_t length = 0;
  };

  [[nodiscard]] static bool Fail(bool* outOfMemory) {
    *outOfMemory = true;
    return false;
  }
  // One framed 4-byte integer; its checksum is not looked at.
  [[nodiscard]] static bool Integer(FrameCursor& frames, uint32_t* value) {
    FrameCursor::Problem problem = FrameCursor::Problem::kNone;
    return frames.Integer<false>(value, &problem);
  }
  // The next framed string's text and its length without terminator, when it is plain; null
  // otherwise.
  static const char* PlainText(FrameCursor& frames, uint32_t* length) {
    uint32_t capacity = 0;
    uint32_t n = 0;
    const char* text = frames.UnverifiedString(&capacity, &n);
    if (text == nullptr || capacity > kInlineCapacity || n == 0 || n > kInlineCapacity ||
        text[n - 1] != '\0' || (n == 1 && capacity != 0)) {
      return nullptr;  // an empty text in a block of its own is left to Load as well
    }
    *length = n - 1;
    return text;
  }
  // A block for the length bytes at text, which may hold a byte 0: false then, as for a record
  // that is not plain; false with *outOfMemory when memory ran out.
  [[nodiscard]] static bool Make(const char* text, uint32_t length, SharedString* out,
                                 bool* outOfMemory) {
    bool zero = false;
    StringBuffer* block = ShortTextTable::MakeUnlessZero(text, length, &zero);
    if (zero) return false;
    if (block == nullptr) return Fail(outOfMemory);
    *out = SharedString::Adopt(block);
    return true;
  }
  // One framed value string into out.
  [[nodiscard]] static bool Value(FrameCursor& frames, SharedString* out, bool* outOfMemory) {
    uint32_t length = 0;
    const char* text = PlainText(frames, &length);
    if (text == nullptr) return false;
    if (length == 0) {
      *out = SharedString();
      return true;
    }
    return Make(text, length, out, outOfMemory);
  }
  // One framed name string into out, shared with the name kept at its place when equal.
  [[nodiscard]] static bool Name(FrameCursor& frames, KeptName* kept, SharedString* out,
                                 bool* outOfMemory) {
    uint32_t length = 0;
    const char* text = PlainText(frames, &length);
    if (text == nullptr) return false;
    if (length == 0) {
      *out = SharedString();
      return true;
    }
    if (length == kept->length && ShortTextTable::SameShort(kept->block.CStr(), text, length)) {
      if (out->CStr() != kept->block.CStr()) *out = kept->block;
      return true;
    }
    if (!Make(text, length, out, outOfMemory)) return false;
    if (length <= ShortTextTable::kLongest) {
      kept->block = *out;
      kept->length = length;
    }
    return true;
  }

  KeptName names_[1 + kMostAttributes];
  XmlNode node_;
  uint32_t used_ = 0;
};

// Tells events of the node records of a document tree's stream form where the tree's Load would
// place them, without building the tree: the first record is the top node, which is not opened;
// a deeper record becomes the last child of the node placed last (however much deeper); an
// equal depth its sibling; a shallower one the sibling of an ancestor, climbing no higher than
// the top node. A sibling of the top node is read and dropped, and the top node stays the place
// of the next deeper record. 0, or kOutOfMemory when memory for a node ran out.
[[nodiscard]] int32_t ReadNodes(FileWindow& in, NodeEvents& events) {
  uint32_t count = 0;
  // Bytes the stream does not deliver read as 0: no record.
  static_cast<void>(ReadUInt32(in, &count));
  uint32_t previous = 0;  // the depth the previous record gave
  uint32_t open = 0;      // nodes open: the node placed last and its ancestors below the top
  PlainDecoder plain;     // the node of every plain record
  std::optional<XmlNode> loaded;  // made anew for each record that is not plain
  for (uint32_t i = 0; i < count; ++i) {
    XmlNode* node = &plain.Node();
    uint32_t depth = 0;
    int32_t got = 4;
    uint32_t inWindow = 0;
    const char* bytes = in.Peek(&inWindow);
    bool outOfMemory = false;
    if (plain.Take(bytes, inWindow, &depth, &outOfMemory)) {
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
    // An empty tree has no root to go to, and needs none.
    static_cast<void>(tree.GoRoot());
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
