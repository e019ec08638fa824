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
    key.AssignJoined("{", node.name.CStr(), "}");
    if (textIdMap->Contains(key)) return kSemanticError;
    SharedString* value = textIdMap->Get(key);
    if (value != nullptr) *value = node.attributes.Find("textid").value;
  } while (document.GoNextSibling() == kTreeOk);
  return kOk;
}

}  // namespace cncfs
