// XmlDocument: turns a description file into a tree of document nodes. The file's name decides
// its form: a name ending in ".kvx" (in any case) is the binary form, anything else XML text.
#pragma once

#include <cstdint>

#include "BinaryReader.h"
#include "XmlParser.h"
#include "XmlTree.h"

namespace cncfs {

class XmlDocument {
 public:
  XmlDocument() = default;
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // Replaces the tree by the file's document. 0 when loaded (cursor on the top node); kCannotOpen
  // when the file cannot be opened; for XML text kOutOfMemory when the file is empty or cannot be
  // brought into memory and kXmlReadFailed when the text does not parse, memory for its nodes
  // included (the tree keeps the top node "KvXmlDocument" and what was read before the error). A
  // binary file that is damaged loads as what its bytes say; kOutOfMemory when memory for the file
  // or any of its nodes cannot be had. kOutOfMemory also when the file's stream cannot be set up
  // for lack of memory.
  [[nodiscard]] virtual int32_t LoadFile(const char* path);
  // Makes destination a copy of the document's tree; the document's cursor ends on its last
  // node. 0, or kOutOfMemory when memory for the copy ran out.
  [[nodiscard]] virtual int32_t CopyTree(XmlTree& destination);
  // Does nothing; always 0.
  [[nodiscard]] virtual int32_t Reserved(int32_t, int32_t);
  virtual ~XmlDocument() = default;

  XmlDocumentTree& DocumentTree() { return documentTree_; }

  // True when path names the binary form: its last four characters are ".kvx" in any case.
  [[nodiscard]] static bool IsBinaryPath(const char* path);
  // Reads the XML text file at path and tells events what its parse reads, as LoadFile does for
  // a document of the text form but without keeping a tree: LoadFile's results for XML text. An
  // observer, when given, is told where each part of the text stands (XmlParserObserver).
  [[nodiscard]] static int32_t ParseText(const char* path, NodeEvents& events,
                                         XmlParserObserver* observer = nullptr);
  // Reads the binary file at path and tells events of every node below its top node, each
  // opened where LoadFile would place it in the tree: LoadFile's results for the binary form.
  [[nodiscard]] static int32_t ReadBinary(const char* path, NodeEvents& events);

 private:
  [[nodiscard]] int32_t LoadText(const char* path);
  [[nodiscard]] int32_t LoadBinary(const char* path);

  XmlDocumentTree documentTree_;
};

}  // namespace cncfs
