// Descriptions and drive-map files for the benchmark, of a chosen shape and size, from one of the
// generator's pseudo-random sequences (the variant): the same arguments give the same bytes on
// every machine.
//
// Shapes of a description:
//   real  nested directories as controllers have them: 7-20 top-level directories, each directory
//         3-29 children, a mix of dir, container and file elements, count elements in all;
//   wide  one top-level directory holding count files;
//   deep  a chain of count nested directories.
// Every element carries uuid, type, attr and (but for containers) path, sometimes ext, recycle,
// special_path or output_path, and has its entry in the VirtualNames section.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Prng.h"

namespace cncfs::bench {

enum class Shape { kReal, kWide, kDeep };

// "real", "wide" or "deep"; false for another word.
bool ParseShape(const std::string& word, Shape* shape);
const char* ShapeName(Shape shape);

// A count written in decimal, optionally ending in k (thousands) or M (millions): "582k".
bool ParseCount(const std::string& text, uint64_t* count);

struct Attribute {
  const char* name;
  std::string value;
};

// One element of a description.
struct Element {
  uint32_t depth = 0;                 // 0 for a top-level element, a child of <root>
  const char* tag = "";               // "dir", "container" or "file"
  bool opens = false;                 // whether the next element is its first child
  std::string textId;                 // its VirtualNames entry
  std::vector<Attribute> attributes;  // in document order, uuid first
};

// The elements of a description in document order, each before its children.
class ElementSource {
 public:
  ElementSource(Shape shape, uint32_t count, uint64_t variant);
  // False after the last element.
  bool Next(Element* element);

 private:
  enum Kind : uint8_t { kDir, kContainer, kFile };
  // A node of the real shape: its kind and where its children are in nodes_.
  struct Node {
    uint32_t firstChild = 0;
    uint32_t childCount = 0;
    Kind kind = kDir;
  };
  // A directory whose children are being produced, and how many of them came already.
  struct Frame {
    uint32_t node;
    uint32_t produced;
  };
  // What the children of an open directory inherit: the device family and the path they extend.
  struct Context {
    uint32_t family = 0;
    std::string path;
  };

  void BuildRealShape(uint32_t count);
  bool NextReal(Element* element);
  // Fills element as the next element in document order, of kind at depth; position tells it
  // from its siblings. A directory's children then inherit from it.
  void Compose(Kind kind, uint32_t depth, uint32_t position, Element* element);
  void ComposeLevel(Kind kind, Element* element);
  void ComposeExtras(Kind kind, const std::string& name, Element* element);

  Shape shape_;
  uint32_t count_;
  uint32_t ordinal_ = 0;
  Prng structure_;
  Prng values_;
  std::vector<Node> nodes_;  // real: nodes_[0] stands for <root>
  std::vector<Frame> frames_;
  std::vector<Context> contexts_;  // contexts_[d]: what the elements at depth d inherit
  std::string name_;
};

// The writers return false with *error set when the file cannot be written.

// The description as XML text.
bool WriteTextDescription(Shape shape, uint32_t count, uint64_t variant, const std::string& path,
                          std::string* error);
// The description in the binary form, built as a document tree in memory and written by the
// library's document writer: the form for shapes too deep for the text reader.
bool WriteBinaryDescription(Shape shape, uint32_t count, uint64_t variant, const std::string& path,
                            std::string* error);
// The binary form of a text description, as `cncfs compile` writes it.
bool CompileDescription(const std::string& xmlPath, const std::string& kvxPath, std::string* error);
// A drive-map file of count entries: the built-in table's drive keys first, then keys of icons
// and language files; 36 bytes of file per entry after the drive keys.
bool WriteDriveMap(uint32_t count, uint64_t variant, const std::string& path, std::string* error);

}  // namespace cncfs::bench
