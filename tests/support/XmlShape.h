// Document trees as compact text in tests, and the frames of the binary document form.
#pragma once

#include <cstdint>
#include <string>

#include "XmlTree.h"

namespace cncfs::test {

// The tree as text, e.g. "KvXmlDocument(root[uuid=1](a{text}))": a node's name, its attributes
// in brackets, its text in braces, its children in parentheses. Walked without recursion.
std::string Shape(const XmlTree& tree);

// A frame of the binary form: the CRC-32 of payload, then payload.
std::string Frame(const std::string& payload);
std::string FrameU32(uint32_t value);
// A string's three frames: capacity, length + 1, text and terminator.
std::string FrameString(const std::string& text, uint32_t capacity);
// The example document: "KvXmlDocument" with one child a carrying b="c".
std::string ExampleDocument();

}  // namespace cncfs::test
