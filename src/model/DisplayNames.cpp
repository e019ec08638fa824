#include "DisplayNames.h"

#include <utility>

#include "BuildObserver.h"
#include "NodeAttributes.h"
#include "ResultCode.h"

namespace cncfs {

namespace {

// Names appended before their keys are checked: enough to keep the index's memory busy, few
// enough that their keys are still in the cache when the check reads them.
constexpr uint32_t kCheckedTogether = 4096;

// The one attribute a display-name node has.
const char* const kDisplayNameAttributes[] = {"textid"};

}  // namespace

DisplayNameSection::DisplayNameSection(StringMap* textIdMap, BuildObserver* observer)
    : map_(textIdMap), observer_(observer), from_(textIdMap->Count()) {}

int32_t DisplayNameSection::Add(SharedString name, const SharedString& textId) {
  using Problem = BuildObserver::Problem;
  if (result_ != kOk) {
    if (observer_ != nullptr && result_ == kSemanticError) {
      observer_->Report(Problem::kNameNotRead, -1, nullptr, 0);
    }
    return result_;
  }
  SharedString key = std::move(name);
  SharedString value = textId;
  if (!key.Enclose('{', '}') || !map_->AppendUnchecked(key, value)) {
    // A repeat among the names before this one came first.
    return Finish() != kOk ? result_ : kOutOfMemory;
  }
  if (observer_ == nullptr) return map_->Count() - from_ < kCheckedTogether ? kOk : Finish();
  // An observer hears of each name at its own node: each is checked at once.
  if (Finish() != kOk) {
    observer_->Report(Problem::kRepeatedName, -1, nullptr, 0);
    return result_;
  }
  // The key as the map holds it, read through the map's const side, which keeps its index.
  const StringMap& map = *map_;
  observer_->NameRead(map.KeyAt(map.Count() - 1));
  return kOk;
}

int32_t DisplayNameSection::Finish() {
  if (result_ == kOk && !map_->KeepUntilRepeated(from_)) result_ = kSemanticError;
  from_ = map_->Count();
  return result_;
}

void ReportDisplayNameAttributes(const XmlAttributeList& attributes, BuildObserver& observer) {
  ReportAttributeNames(attributes, kDisplayNameAttributes, 1, observer);
}

void ReportDisplayNameAttributes(const StringPairList& attributes, BuildObserver& observer) {
  ReportAttributeNames(attributes, kDisplayNameAttributes, 1, observer);
}

int32_t LoadDisplayNames(XmlTree& document, StringMap* textIdMap, BuildObserver* observer) {
  if (textIdMap == nullptr) return kNotLoaded;
  if (document.GoFirstSibling() != kTreeOk) return kOk;
  DisplayNameSection names(textIdMap, observer);
  do {
    XmlNode& node = document.GetCursor()->GetValue();
    if (observer != nullptr) {
      if (!observer->Open(node.name, node.attributes, {1, NodeForm::kRecord})) return kOutOfMemory;
      ReportDisplayNameAttributes(node.attributes, *observer);
    }
    const int32_t added = names.Add(node.name, node.attributes.Find("textid").value);
    if (observer != nullptr) observer->Close();
    // An observer hears of the nodes after a repeat too.
    if (added != kOk && (observer == nullptr || added != kSemanticError)) return added;
  } while (document.GoNextSibling() == kTreeOk);
  return names.Finish();
}

}  // namespace cncfs
