#include "XmlDocument.h"

#include <cstring>

#include "CopyStream.h"
#include "CrcMemoryStream.h"
#include "Crt.h"
#include "FileStream.h"
#include "Memory.h"
#include "MemoryStream.h"
#include "ResultCode.h"
#include "XmlParser.h"

namespace cncfs {

namespace {

// Lets the parser build the document through the tree's cursor.
class TreeSink : public XmlParserSink {
 public:
  explicit TreeSink(XmlTree& tree) : tree_(tree) {}

  void AddChild(const SharedString& name, const StringPairList& attributes) override {
    XmlNode node;
    node.name = name;
    for (uint32_t i = 0; i < attributes.Count(); ++i) {
      node.attributes.Append(XmlAttribute(attributes.At(i).key, attributes.At(i).value));
    }
    tree_.AddChild(&node);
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
  documentTree_.AddSibling(&top);
  documentTree_.GoRoot();
  FileStream file(path, 1, 0);
  if (!file.IsOpen()) return kCannotOpen;
  MemoryStream memory(static_cast<uint32_t>(file.Size()), nullptr);
  if (!memory.IsOpen()) return kOutOfMemory;  // an empty file, or no memory for it
  if (CopyStream(file, memory, 0) != kOk) return kOutOfMemory;
  memory.Seek(0, 0);
  TreeSink sink(documentTree_);
  if (XmlParser::Parse(memory, sink) != 0) return kXmlReadFailed;
  documentTree_.GoRoot();
  return kOk;
}

int32_t XmlDocument::LoadBinary(const char* path) {
  FileStream file(path, 1, 0);
  if (!file.IsOpen()) return kCannotOpen;
  const int32_t size = file.Size();
  const uint32_t n = size > 0 ? static_cast<uint32_t>(size) : 0;
  void* block = MemoryAllocate(n);
  if (block == nullptr) return kOutOfMemory;
  file.Read(block, static_cast<int32_t>(n));
  CrcMemoryStream stream(n, block);
  documentTree_.Load(stream);
  documentTree_.GoRoot();
  return kOk;
}

int32_t XmlDocument::CopyTree(XmlTree& destination) {
  destination.CopyFrom(documentTree_);
  return kOk;
}

int32_t XmlDocument::Reserved(int32_t, int32_t) {
  return kOk;
}

}  // namespace cncfs
