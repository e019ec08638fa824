/*
 * Turns a document tree into text by giving the shared tree walk a label for each node, and builds
 * the binary form by composition: integers and strings all go through Frame, which puts the CRC-32
 * in front of the payload it covers.
 */
#include "XmlShape.h"

#include "Crc32.h"
#include "StreamBytes.h"
#include "TreeShape.h"

namespace cncfs::test {

std::string Shape(const XmlTree& tree) {
  return TreeShape(tree, [](const XmlNode& value) {
    std::string label = value.name.CStr();
    if (value.attributes.Count() != 0) {
      label += "[";
      for (uint32_t i = 0; i < value.attributes.Count(); ++i) {
        if (i != 0) label += ",";
        label += std::string(value.attributes.At(i).name.CStr()) + "=" +
                 value.attributes.At(i).value.CStr();
      }
      label += "]";
    }
    if (!value.text.IsEmpty()) label += std::string("{") + value.text.CStr() + "}";
    return label;
  });
}

std::string Frame(const std::string& payload) {
  return U32(Crc32(payload.data(), static_cast<int32_t>(payload.size()))) + payload;
}

std::string FrameU32(uint32_t value) {
  return Frame(U32(value));
}

std::string FrameString(const std::string& text, uint32_t capacity) {
  // Each part gets its own checksum: "a" with capacity 256 gives frames of 8, 8 and 6 bytes, 22 in
  // all.
  return FrameU32(capacity) + FrameU32(static_cast<uint32_t>(text.size() + 1)) +
         Frame(text + std::string(1, '\0'));
}

std::string ExampleDocument() {
  return FrameU32(2) + FrameString("KvXmlDocument", 256) + FrameU32(0) + FrameU32(0) +
         FrameString("", 0) + FrameU32(0) + FrameString("a", 256) + FrameU32(16) + FrameU32(1) +
         FrameString("b", 256) + FrameString("c", 256) + FrameString("", 0) + FrameU32(1);
}

}  // namespace cncfs::test
