// Reads a description file into a plain tree of its nodes, as the library's document loader
// reads it: XML text through the library's parser, the binary form through the document loader.
// Nodes read from text carry the line and column where their start tag begins; the reader
// tracks them through the tokenizer's position fields.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace cncfs::tool {

struct DescriptionNode {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  // Indexes into Description::nodes; -1 for none.
  int32_t parent = -1;
  int32_t firstChild = -1;
  int32_t lastChild = -1;
  int32_t nextSibling = -1;
  // Where the start tag begins ("<"), from 1; 0 for a node of the binary form.
  int32_t line = 0;
  int32_t column = 0;

  // The value of the first attribute with this name, as the library's lookup finds it; null when
  // the node has none.
  const std::string* Find(const char* attribute) const;
  // The same, with an absent attribute read as the empty text.
  std::string Value(const char* attribute) const;
};

struct Description {
  // In document order; nodes[0] is the top node, whose children are the sections. Empty for a
  // binary file that holds no node.
  std::vector<DescriptionNode> nodes;
  bool hasPositions = false;

  // Appends a node as the last child of parent (-1: the top node) and returns its index.
  int32_t Add(DescriptionNode node, int32_t parent);
};

enum class ReadStatus {
  kRead,         // the whole description was read
  kCannotOpen,   // reason tells why
  kEmpty,        // a text file of no bytes
  kSyntaxError,  // at line, column, before what near names
  kTooDeep,      // the parser's stacks cannot grow: elements nested too deeply, at line, column
  kOutOfMemory,
};

struct ReadOutcome {
  ReadStatus status = ReadStatus::kRead;
  std::string reason;
  int32_t line = 0;
  int32_t column = 0;
  // What stands at line and column: a quoted word or byte, "a NUL byte" or "the end of the file".
  std::string near;
  // The text parsed, but its reading ended early at a NUL byte in a tag (at line, column), which
  // the tokenizer takes for the end of the input: the rest of the file is never read.
  bool endedAtNul = false;
};

// Reads the description at path, choosing the form by its name as the library does.
ReadOutcome ReadDescription(const std::string& path, Description* description);

// The path of node from the top node's children down, "/root[1]/dir[2]", each step naming the
// node and its place among the siblings of the same name. Very deep paths are shortened in the
// middle.
std::string NodePath(const Description& description, int32_t node);

}  // namespace cncfs::tool
