#include "XmlDocument.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "CrcMemoryStream.h"
#include "Crt.h"
#include "FileStream.h"
#include "Memory.h"
#include "MemoryStream.h"
#include "ResultCode.h"
#include "ShortTextTable.h"
#include "StringBuffer.h"
#include "XmlNode.h"
#include "XmlParser.h"
#include "XmlTreeSink.h"

namespace cncfs {

namespace {

// A description file as its reader reads it: the bytes the file held when its size was taken,
// read through a window of up to 64 KB that one read refills, so that the whole file is never in
// memory at once. Bytes a shrinking file no longer delivers read as zeros, which end a text; a
// failed read ends the file too, and GetError then reports it. With checksum framing (the binary
// form) each Read first steps over the 4 checksum bytes in front of its block, without checking
// them, when at least 4 remain.
class FileWindow final : public InputStream {
 public:
  FileWindow(FileStream& file, uint32_t size, bool framed)
      : file_(file),
        size_(size),
        room_(size < kWindow ? size : kWindow),
        framing_(framed ? 4 : 0),
        window_(static_cast<char*>(MemoryAllocate(room_))),
        left_(size),
        open_(window_ != nullptr && file.IsOpen()) {}
  ~FileWindow() override { MemoryFree(window_); }

  bool IsOpen() const override { return open_; }
  void Rewind() override {
    file_.Rewind();
    begin_ = end_ = 0;
    left_ = size_;
  }
  bool IsEof() override { return Available() == 0; }
  void Close() override {}
  int32_t GetError() const override { return error_; }
  int32_t Open(const char*) override { return kStreamOpenFailed; }
  int32_t Read(void* buffer, int32_t length) override {
    if (!open_) return 0;
    const uint32_t wanted = length > 0 ? static_cast<uint32_t>(length) : 0;
    // Most blocks lie in the window whole, checksum bytes included.
    if (end_ - begin_ >= framing_ + wanted) {
      // The binary form reads its integers four bytes at a time: a copy of known size for them.
      if (wanted == 4) {
        std::memcpy(buffer, window_ + begin_ + framing_, 4);
      } else if (wanted != 0) {
        std::memcpy(buffer, window_ + begin_ + framing_, wanted);
      }
      begin_ += framing_ + wanted;
      return static_cast<int32_t>(wanted);
    }
    if (framing_ != 0 && Available() >= framing_) Copy(nullptr, framing_);
    return static_cast<int32_t>(Copy(static_cast<char*>(buffer), wanted));
  }
  int32_t Size() override { return static_cast<int32_t>(size_); }
  // The bytes in the window from the next one on, and how many they are; Skip consumes them.
  const char* Peek(uint32_t* count) const {
    *count = open_ ? end_ - begin_ : 0;
    return window_ + begin_;
  }
  void Skip(uint32_t count) { begin_ += count; }
  uint32_t Available() override { return end_ - begin_ + left_; }

 private:
  static constexpr uint32_t kWindow = 64 * 1024;

  // Moves up to wanted bytes out of the window into out (nowhere when out is null), refilling it
  // as needed; the number moved.
  uint32_t Copy(char* out, uint32_t wanted) {
    uint32_t got = 0;
    while (got < wanted && (begin_ < end_ || Fill())) {
      uint32_t n = end_ - begin_;
      if (n > wanted - got) n = wanted - got;
      if (out != nullptr) std::memcpy(out + got, window_ + begin_, n);
      begin_ += n;
      got += n;
    }
    return got;
  }
  // Reads the next part of the file into the window; false at its end.
  bool Fill() {
    if (left_ == 0 || error_ != kOk) return false;
    const uint32_t n = left_ < room_ ? left_ : room_;
    uint32_t got = 0;
    while (got < n) {
      const int32_t read = file_.Read(window_ + got, static_cast<int32_t>(n - got));
      if (read < 0) {
        error_ = kStreamReadFailed;
        left_ = 0;
        return false;
      }
      if (read == 0) break;
      got += static_cast<uint32_t>(read);
    }
    if (got < n) std::memset(window_ + got, 0, n - got);
    begin_ = 0;
    end_ = n;
    left_ -= n;
    return true;
  }

  FileStream& file_;
  const uint32_t size_;
  const uint32_t room_;
  const uint32_t framing_;  // checksum bytes in front of each block read
  char* const window_;
  uint32_t begin_ = 0;
  uint32_t end_ = 0;
  uint32_t left_;  // bytes of the file not yet in the window
  const bool open_;
  int32_t error_ = kOk;
};

// Reads the binary file at path through a window and lets read take the records from it, with
// short texts shared while it reads. read's result; -1502 when the file cannot be opened, -2 when
// memory for the window or the file's stream cannot be had.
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
  PlainRecord(const char* bytes, uint32_t count) : at_(bytes), end_(bytes + count) {}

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
  uint32_t Used(const char* start) const { return static_cast<uint32_t>(at_ - start); }

 private:
  static bool Fail(bool* outOfMemory) {
    *outOfMemory = true;
    return false;
  }
  // One framed 4-byte integer.
  bool Integer(uint32_t* value) {
    if (end_ - at_ < 8) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(at_ + 4);
    *value = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
             static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    at_ += 8;
    return true;
  }
  // One framed string: capacity, length with terminator, text. With keep, a string that holds
  // the same text already stays as it is.
  bool String(SharedString* out, bool* outOfMemory, bool keep) {
    uint32_t capacity = 0;
    uint32_t n = 0;
    if (!Integer(&capacity) || !Integer(&n) || capacity > kInlineCapacity || n == 0 ||
        n > kInlineCapacity || static_cast<uint32_t>(end_ - at_) < 4 + n) {
      return false;
    }
    const char* text = at_ + 4;
    if (text[n - 1] != '\0') return false;
    if (keep && n > 1 && Holds(*out, text, n)) {
      // The same text, which the string's block, shared or compact, reports with the same
      // capacity as a new one would; it holds no byte 0 before its terminator, nor does the
      // stored text then.
    } else if (std::memchr(text, '\0', n - 1) != nullptr) {
      return false;
    } else if (n == 1) {
      if (capacity != 0) return false;  // an empty text in a block of its own: left to Load
      *out = SharedString();
    } else {
      StringBuffer* block = ShortTextTable::Make(text, n - 1);
      if (block == nullptr) return Fail(outOfMemory);
      *out = SharedString::Adopt(block);
    }
    at_ = text + n;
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

  const char* at_;
  const char* const end_;
};

// Hands the node records of a document tree's stream form to sink where the tree's Load would
// place them, without building the tree: the first record is the top node, which is not handed
// over; a deeper record becomes the last child of the node placed last (however much deeper); an
// equal depth its sibling; a shallower one the sibling of an ancestor, climbing no higher than
// the top node. A sibling of the top node is read and dropped, and the top node stays the place
// of the next deeper record. 0, or -2 when memory for a node ran out.
int32_t ReadNodes(FileWindow& in, XmlNodeSink& sink) {
  uint32_t count = 0;
  ReadUInt32(in, &count);
  uint32_t previous = 0;  // the depth the previous record gave
  uint32_t placed = 0;    // ancestors of the node placed last; the sink is inside its parent
  XmlNode plainNode;      // the node of every plain record, its attribute list's room kept
  for (uint32_t i = 0; i < count; ++i) {
    XmlNode loaded;
    XmlNode* node = &plainNode;
    uint32_t depth = 0;
    int32_t got = 4;
    uint32_t inWindow = 0;
    const char* bytes = in.Peek(&inWindow);
    PlainRecord plain(bytes, inWindow);
    bool outOfMemory = false;
    if (plain.Take(&plainNode, &depth, &outOfMemory)) {
      in.Skip(plain.Used(bytes));
    } else {
      if (outOfMemory) return kOutOfMemory;
      node = &loaded;
      if (loaded.Load(in) == kOutOfMemory) return kOutOfMemory;
      got = ReadUInt32(in, &depth);
    }
    if (i == 0) {
      previous = depth;
    } else if (depth > previous) {
      previous = depth;
      if (placed > 0) sink.EnterLast();
      ++placed;
      if (!sink.AddNode(*node)) return kOutOfMemory;
    } else {
      for (uint32_t up = previous - depth; up > 0 && placed > 0; --up) {
        if (--placed > 0) sink.Leave();
      }
      previous = depth;
      if (placed > 0 && !sink.AddNode(*node)) return kOutOfMemory;
    }
    // Past the end every record would be an empty node of depth 0, which is dropped.
    if (got < 4) break;
  }
  return kOk;
}
}  // namespace

bool XmlDocument::IsBinaryPath(const char* path) {
  if (path == nullptr) return false;
  const std::size_t length = std::strlen(path);
  return length >= 4 && platform::StrICmp(path + length - 4, ".kvx") == 0;
}

int32_t XmlDocument::LoadFile(const char* path) {
  documentTree_.Clear();
  return IsBinaryPath(path) ? LoadBinary(path) : LoadText(path);
}

int32_t XmlDocument::LoadText(const char* path) {
  const XmlNode top("KvXmlDocument", XmlAttributeList(), SharedString());
  if (top.name.IsEmpty() || documentTree_.AddSibling(&top) != kTreeOk) return kOutOfMemory;
  documentTree_.GoRoot();
  XmlTreeSink sink(documentTree_);
  const int32_t result = ParseText(path, sink);
  documentTree_.GoRoot();
  return result;
}

int32_t XmlDocument::ParseText(const char* path, XmlParserSink& sink, XmlParserObserver* observer) {
  FileStream file(path, 1, 0);
  if (!file.IsOpen()) return file.GetError() == kStreamNoState ? kOutOfMemory : kCannotOpen;
  const int32_t size = file.Size();
  if (size <= 0) return kOutOfMemory;  // an empty file, or one whose size cannot be had
  const auto n = static_cast<uint32_t>(size);
  FileWindow text(file, n, false);
  if (!text.IsOpen()) return kOutOfMemory;
  const int32_t parsed = XmlParser::Parse(text, sink, observer);
  if (text.GetError() != kOk) return kOutOfMemory;  // the text could not be read
  return parsed == XmlParser::kAccepted ? kOk : kXmlReadFailed;
}

int32_t XmlDocument::LoadBinary(const char* path) {
  return ReadBinaryFile(path, [this](FileWindow& stream) {
    const int32_t loaded = documentTree_.Load(stream);
    documentTree_.GoRoot();
    return loaded == kTreeNoMemory ? kOutOfMemory : kOk;
  });
}

int32_t XmlDocument::ReadBinary(const char* path, XmlNodeSink& sink) {
  return ReadBinaryFile(path, [&sink](FileWindow& stream) { return ReadNodes(stream, sink); });
}

int32_t XmlDocument::CopyTree(XmlTree& destination) {
  return destination.CopyFrom(documentTree_) == kTreeNoMemory ? kOutOfMemory : kOk;
}

int32_t XmlDocument::Reserved(int32_t, int32_t) {
  return kOk;
}

}  // namespace cncfs
