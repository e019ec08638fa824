#include "ModelBuilder.h"

#include <new>

#include "PathVariables.h"
#include "ResultCode.h"
#include "StringList.h"

namespace cncfs {

namespace {

// The path attributes, by slot.
constexpr const char* kPathAttributes[kPathSlots] = {"path", "input_path", "output_path",
                                                     "special_path", "def_path"};

// A new element of the kind the node name asks for; null for an unknown name (*known false) or
// when memory ran out.
FsElement* NewElement(const SharedString& name, const SharedString& type, bool* known) {
  *known = true;
  if (name.Compare("dir", 0) == 0) return new (std::nothrow) FsDirectory(type);
  if (name.Compare("container", 0) == 0) return new (std::nothrow) FsContainer(type);
  if (name.Compare("file", 0) == 0) return new (std::nothrow) FsFile(type);
  *known = false;
  return nullptr;
}

// Applies the tokens of the "attr" list; -1505 when a "root" token marks a non-directory.
int32_t ApplyAttributeTokens(FsElement& element, const SharedString& attr) {
  static const struct {
    const char* token;
    int level;
  } kLevels[] = {{"system", 0}, {"oem_high", 1}, {"oem_low", 2}, {"user", 3}};
  int32_t result = kOk;
  const StringList tokens = attr.Split("|", 0);
  for (uint32_t i = 0; i < tokens.Count(); ++i) {
    const SharedString& token = tokens.At(i);
    if (token.Compare("root", 0) == 0) {
      element.AddFlags(FlagRoot);
      if (!element.IsDirectory()) result = kSemanticError;
      continue;
    }
    for (const auto& level : kLevels) {
      if (token.Compare(level.token, 0) == 0) element.SetAccessLevel(level.level);
    }
  }
  return result;
}

// Builds the element of one node. Returns it (null when the node yields none) and sets *result
// to -1505 for a semantic error; *stop is set when the error ends the sibling list at once.
FsElement* BuildElement(const XmlNode& node, int32_t* result, bool* stop) {
  const XmlAttributeList& attributes = node.attributes;
  const SharedString& uuid = attributes.Find("uuid").value;
  const SharedString& type = attributes.Find("type").value;
  if (uuid.IsEmpty() || type.IsEmpty()) {
    *result = kSemanticError;
    *stop = true;
    return nullptr;
  }
  bool known = false;
  FsElement* element = NewElement(node.name, type, &known);
  if (!known) *result = kSemanticError;
  if (element == nullptr) return nullptr;
  element->SetId(uuid);
  element->SetType(type);
  for (int slot = 0; slot < kPathSlots; ++slot) {
    const SharedString& value = attributes.Find(kPathAttributes[slot]).value;
    if (!value.IsEmpty()) {
      element->SetPath(ExpandPathVariables(value, static_cast<PathSlot>(slot)), slot);
    }
  }
  element->SetRecycle(attributes.Find("recycle").value);
  element->SetExtension(attributes.Find("ext").value);
  element->AddFlags(FlagValid);
  if (ApplyAttributeTokens(*element, attributes.Find("attr").value) != kOk) {
    *result = kSemanticError;
  }
  return element;
}

}  // namespace

// Each level of the description is one sibling list. Instead of calling itself for the children
// of a directory, the builder descends into them and counts the levels; the node it would have to
// remember to return to is the parent of whichever child it stands on.
int32_t BuildModel(XmlTree& document, FsTree* elements) {
  if (elements == nullptr) return kNotLoaded;
  if (document.GoFirstSibling() != kTreeOk) return kOk;
  int32_t result = kOk;
  uint32_t depth = 0;
  for (;;) {
    bool levelEnds = result != kOk;
    if (!levelEnds) {
      const XmlNode& node = document.GetCursor()->GetValue();
      const bool hidden = node.attributes.Find("hide_in_xtm").value.Compare("true", 0) == 0;
      bool stop = false;
      FsElement* element = hidden ? nullptr : BuildElement(node, &result, &stop);
      if (stop) {
        levelEnds = true;  // the level returns at once, without moving on
      } else if (element != nullptr) {
        if (elements->AddChild(element) != kTreeOk) {
          delete element;  // nothing in the tree refers to it
        } else if (element->IsDirectory()) {
          elements->GoFirstChild();
          elements->GoLastSibling();
          AddUpDirectory(*elements);
          if (document.GoFirstChild() == kTreeOk) {
            ++depth;  // convert the children first
            continue;
          }
          elements->GoParent();
        }
      }
    }
    // Move on to the next sibling; at the end of a list, or once the level returns, climb back to
    // the directory whose children these were and move on from there.
    while (levelEnds || document.GoNextSibling() != kTreeOk) {
      if (depth == 0) return result;
      --depth;
      document.SetCursor(XmlTree::ParentOf(document.GetCursor()));
      elements->GoParent();
      levelEnds = false;
    }
  }
}

}  // namespace cncfs
