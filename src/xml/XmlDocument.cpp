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
#include "XmlParser.h"

namespace cncfs {

namespace {

// Lets the parser build the document through the tree's cursor.
class TreeSink : public XmlParserSink {
 public:
  explicit TreeSink(XmlTree& tree) : tree_(tree) {}

  bool AddChild(const SharedString& name, const StringPairList& attributes) override {
    XmlNode node;
    node.name = name;
    for (uint32_t i = 0; i < attributes.Count(); ++i) {
      if (node.attributes.Append(XmlAttribute(attributes.At(i).key, attributes.At(i).value)) < 0) {
        return false;
      }
    }
    return tree_.AddChild(&node) == kTreeOk;
  }
  // The node takes the name and the attribute strings over. Its list reports the capacity that
  // appending the attributes one by one gives (16, 32, ...) with room for them only.
  bool AddChildTaking(SharedString& name, StringPairList& attributes) override {
    XmlNode node;
    node.name = std::move(name);
    const uint32_t count = attributes.Count();
    if (count != 0) {
      uint32_t capacity = 16;
      while (capacity < count && capacity <= UINT32_MAX / 2) capacity *= 2;
      node.attributes.ReserveExact(capacity, count);
    }
    for (uint32_t i = 0; i < count; ++i) {
      StringPair* pair = attributes.MutableAt(i);
      if (pair == nullptr) return false;
      XmlAttribute attribute(std::move(pair->key), std::move(pair->value));
      if (node.attributes.AppendTaking(attribute) < 0) return false;
    }
    return tree_.AddChildTaking(node) == kTreeOk;
  }
  int32_t GoFirstChild() override { return tree_.GoFirstChild(); }
  int32_t GoLastSibling() override { return tree_.GoLastSibling(); }
  int32_t GoParent() override { return tree_.GoParent(); }
  void SetText(const SharedString& text) override {
    if (tree_.GetCursor() != nullptr) tree_.GetCursor()->GetValue().text = text;
  }

 private:
  XmlTree& tree_;
};

// The text of a description file as the parser reads it: the bytes the file held when its size
// was taken, read through a window of up to 64 KB that one read refills, so that the whole text
// is never in memory at once. Bytes a shrinking file no longer delivers read as zeros, which end
// the text; a failed read ends it too, and GetError then reports it.
class TextWindow final : public InputStream {
 public:
  TextWindow(FileStream& file, uint32_t size)
      : file_(file),
        size_(size),
        room_(size < kWindow ? size : kWindow),
        window_(static_cast<char*>(MemoryAllocate(room_))),
        left_(size) {}
  ~TextWindow() override { MemoryFree(window_); }

  bool IsOpen() const override { return window_ != nullptr && file_.IsOpen(); }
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
    if (!IsOpen() || length <= 0) return 0;
    auto* out = static_cast<char*>(buffer);
    uint32_t wanted = static_cast<uint32_t>(length);
    uint32_t got = 0;
    while (got < wanted && (begin_ < end_ || Fill())) {
      uint32_t n = end_ - begin_;
      if (n > wanted - got) n = wanted - got;
      std::memcpy(out + got, window_ + begin_, n);
      begin_ += n;
      got += n;
    }
    return static_cast<int32_t>(got);
  }
  int32_t Size() override { return static_cast<int32_t>(size_); }
  uint32_t Available() override { return end_ - begin_ + left_; }

 private:
  static constexpr uint32_t kWindow = 64 * 1024;

  // Reads the next part of the text into the window; false at its end.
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
  char* const window_;
  uint32_t begin_ = 0;
  uint32_t end_ = 0;
  uint32_t left_;  // bytes of the text not yet in the window
  int32_t error_ = kOk;
};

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
  TreeSink sink(documentTree_);
  const int32_t result = ParseText(path, sink);
  documentTree_.GoRoot();
  return result;
}

int32_t XmlDocument::ParseText(const char* path, XmlParserSink& sink) {
  FileStream file(path, 1, 0);
  if (!file.IsOpen()) return file.GetError() == kStreamNoState ? kOutOfMemory : kCannotOpen;
  const int32_t size = file.Size();
  if (size <= 0) return kOutOfMemory;  // an empty file, or one whose size cannot be had
  const auto n = static_cast<uint32_t>(size);
  TextWindow text(file, n);
  if (!text.IsOpen()) return kOutOfMemory;
  const int32_t parsed = XmlParser::Parse(text, sink);
  if (text.GetError() != kOk) return kOutOfMemory;  // the text could not be read
  return parsed == XmlParser::kAccepted ? kOk : kXmlReadFailed;
}

int32_t XmlDocument::LoadBinary(const char* path) {
  FileStream file(path, 1, 0);
  if (!file.IsOpen()) return file.GetError() == kStreamNoState ? kOutOfMemory : kCannotOpen;
  const int32_t size = file.Size();
  const uint32_t n = size > 0 ? static_cast<uint32_t>(size) : 0;
  void* block = MemoryAllocate(n);
  if (block == nullptr) return kOutOfMemory;
  file.Read(block, static_cast<int32_t>(n));
  CrcMemoryStream stream(n, block);  // takes the block over
  if (!stream.IsOpen()) return kOutOfMemory;
  ShortTextTable::SwitchOn();
  const int32_t loaded = documentTree_.Load(stream);
  ShortTextTable::SwitchOff();
  documentTree_.GoRoot();
  return loaded == kTreeNoMemory ? kOutOfMemory : kOk;
}

int32_t XmlDocument::CopyTree(XmlTree& destination) {
  return destination.CopyFrom(documentTree_) == kTreeNoMemory ? kOutOfMemory : kOk;
}

int32_t XmlDocument::Reserved(int32_t, int32_t) {
  return kOk;
}

}  // namespace cncfs
