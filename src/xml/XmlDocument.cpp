/*
 * Loads a document by clearing the tree and choosing the binary or text reader from the path's
 * ending. Text is parsed through a file window into events, which a sink turns into nodes of the
 * tree; the static readers send the same events to a caller's own receiver.
 */
#include "XmlDocument.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "BinaryReader.h"
#include "Crt.h"
#include "FileStream.h"
#include "FileWindow.h"
#include "ResultCode.h"
#include "XmlNode.h"
#include "XmlParser.h"
#include "XmlTreeSink.h"

namespace cncfs {

bool XmlDocument::IsBinaryPath(const char* path) {
  if (path == nullptr) return false;
  const std::size_t length = std::strlen(path);
  // The length test keeps the pointer inside the string: "a.KVX" has length 5 and is compared from
  // offset 1.
  return length >= 4 && platform::StrICmp(path + length - 4, ".kvx") == 0;
}

int32_t XmlDocument::LoadFile(const char* path) {
  documentTree_.Clear();
  return IsBinaryPath(path) ? LoadBinary(path) : LoadText(path);
}

int32_t XmlDocument::LoadText(const char* path) {
  const XmlNode top("KvXmlDocument", XmlAttributeList(), SharedString());
  // The literal is not empty, so an empty name here means its copy could not be made.
  if (top.name.IsEmpty() || documentTree_.AddSibling(&top) != kTreeOk) return kOutOfMemory;
  // The top node was just added: the tree has its root.
  static_cast<void>(documentTree_.GoRoot());
  XmlTreeSink sink(documentTree_);
  const int32_t result = ParseText(path, sink);
  static_cast<void>(documentTree_.GoRoot());
  return result;
}

int32_t XmlDocument::ParseText(const char* path, NodeEvents& events, XmlParserObserver* observer) {
  FileStream file(path, 1, 0);
  if (!file.IsOpen()) return file.GetError() == kStreamNoState ? kOutOfMemory : kCannotOpen;
  const int32_t size = file.Size();
  if (size <= 0) return kOutOfMemory;  // an empty file, or one whose size cannot be had
  const auto n = static_cast<uint32_t>(size);
  FileWindow text(file, n, false);
  if (!text.IsOpen()) return kOutOfMemory;
  const int32_t parsed = XmlParser::Parse(text, events, observer);
  // Tested before the parse result, because a failed read ends the text early and the parser sees
  // only a shortened document.
  if (text.GetError() != kOk) return kOutOfMemory;  // the text could not be read
  return parsed == XmlParser::kAccepted ? kOk : kXmlReadFailed;
}

int32_t XmlDocument::LoadBinary(const char* path) {
  return ReadBinaryTree(path, documentTree_);
}

int32_t XmlDocument::ReadBinary(const char* path, NodeEvents& events) {
  return ReadBinaryNodes(path, events);
}

int32_t XmlDocument::CopyTree(XmlTree& destination) {
  // Any tree result other than kTreeNoMemory counts as success.
  return destination.CopyFrom(documentTree_) == kTreeNoMemory ? kOutOfMemory : kOk;
}

int32_t XmlDocument::Reserved(int32_t, int32_t) {
  return kOk;
}

}  // namespace cncfs
