#include "DisplayNames.h"

#include <utility>

#include "ResultCode.h"

namespace cncfs {

int32_t AddDisplayName(StringMap* textIdMap, SharedString name, const SharedString& textId) {
  // "{%s}" of the name, without the formatter's work for a pattern this simple.
  SharedString key = std::move(name);
  if (!key.Enclose('{', '}')) return kOutOfMemory;
  // Insert refuses a key the map holds already: then the section has a name twice. Otherwise it
  // fails only when memory ran out.
  if (textIdMap->Insert(key, textId)) return kOk;
  return textIdMap->Contains(key) ? kSemanticError : kOutOfMemory;
}

int32_t LoadDisplayNames(XmlTree& document, StringMap* textIdMap) {
  if (textIdMap == nullptr) return kNotLoaded;
  if (document.GoFirstSibling() != kTreeOk) return kOk;
  do {
    const XmlNode& node = document.GetCursor()->GetValue();
    const int32_t added =
        AddDisplayName(textIdMap, node.name, node.attributes.Find("textid").value);
    if (added != kOk) return added;
  } while (document.GoNextSibling() == kTreeOk);
  return kOk;
}

}  // namespace cncfs
