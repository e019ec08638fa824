#include "DisplayNames.h"

#include <utility>

#include "ResultCode.h"

namespace cncfs {

namespace {

// Names appended before their keys are checked: enough to keep the index's memory busy, few
// enough that their keys are still in the cache when the check reads them.
constexpr uint32_t kCheckedTogether = 4096;

}  // namespace

DisplayNameSection::DisplayNameSection(StringMap* textIdMap)
    : map_(textIdMap), from_(textIdMap->Count()) {}

int32_t DisplayNameSection::Add(SharedString name, const SharedString& textId) {
  if (result_ != kOk) return result_;
  SharedString key = std::move(name);
  SharedString value = textId;
  if (!key.Enclose('{', '}') || !map_->AppendUnchecked(key, value)) {
    // A repeat among the names before this one came first.
    return Finish() != kOk ? result_ : kOutOfMemory;
  }
  return map_->Count() - from_ < kCheckedTogether ? kOk : Finish();
}

int32_t DisplayNameSection::Finish() {
  if (result_ == kOk && !map_->KeepUntilRepeated(from_)) result_ = kSemanticError;
  from_ = map_->Count();
  return result_;
}

int32_t LoadDisplayNames(XmlTree& document, StringMap* textIdMap) {
  if (textIdMap == nullptr) return kNotLoaded;
  if (document.GoFirstSibling() != kTreeOk) return kOk;
  DisplayNameSection names(textIdMap);
  do {
    const XmlNode& node = document.GetCursor()->GetValue();
    const int32_t added = names.Add(node.name, node.attributes.Find("textid").value);
    if (added != kOk) return added;
  } while (document.GoNextSibling() == kTreeOk);
  return names.Finish();
}

}  // namespace cncfs
