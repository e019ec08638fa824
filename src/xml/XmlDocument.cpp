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
  FileStream file(path, 1, 0);
  if (!file.IsOpen()) return file.GetError() == kStreamNoState ? kOutOfMemory : kCannotOpen;
  // The whole file comes into memory with as few reads as the system needs; bytes a shrinking file
  // no longer delivers read as zeros, which end the text.
  const int32_t size = file.Size();
  if (size <= 0) return kOutOfMemory;  // an empty file, or one whose size cannot be had
  const auto n = static_cast<uint32_t>(size);
  auto* block = static_cast<char*>(MemoryAllocate(n));
  if (block == nullptr) return kOutOfMemory;
  uint32_t got = 0;
  while (got < n) {
    const int32_t read = file.Read(block + got, static_cast<int32_t>(n - got));
    if (read < 0) {  // the copy into memory failed
      MemoryFree(block);
      return kOutOfMemory;
    }
    if (read == 0) break;
    got += static_cast<uint32_t>(read);
  }
  if (got < n) std::memset(block + got, 0, n - got);
  MemoryStream memory(n, block);  // takes the block over
  if (!memory.IsOpen()) return kOutOfMemory;
  TreeSink sink(documentTree_);
  if (XmlParser::Parse(memory, sink) != XmlParser::kAccepted) return kXmlReadFailed;
  documentTree_.GoRoot();
  return kOk;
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
