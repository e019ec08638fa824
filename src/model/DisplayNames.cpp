#include "DisplayNames.h"

#include "ResultCode.h"

namespace cncfs {

int32_t LoadDisplayNames(XmlTree& document, StringMap* textIdMap) {
  if (textIdMap == nullptr) return kNotLoaded;
  if (document.GoFirstSibling() != kTreeOk) return kOk;
  do {
    const XmlNode& node = document.GetCursor()->GetValue();
    // "{%s}" of the name, without the formatter's work for a pattern this simple.
    SharedString key;
    if (!key.AssignJoined("{", node.name.CStr(), "}")) return kOutOfMemory;
    // Insert refuses a key the map holds already: then the section has a name twice. Otherwise
    // it fails only when memory ran out.
    if (!textIdMap->Insert(key, node.attributes.Find("textid").value)) {
      return textIdMap->Contains(key) ? kSemanticError : kOutOfMemory;
    }
  } while (document.GoNextSibling() == kTreeOk);
  return kOk;
}

}  // namespace cncfs
