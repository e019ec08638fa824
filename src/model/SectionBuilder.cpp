/*
 * Turns a stream of node events into elements and display names, deciding by depth and by the
 * enclosing top-level node what each event means. Both Open overloads run through Opened, which
 * first enters a node still waiting for content, then tells the observer, then lets Add act on the
 * node. Enter and Leave keep level_ in step with the nesting, and create and drop the converter of
 * the current section at level 1. Running out of memory is recorded by Fail, and the false it
 * returns travels back through Open to the reader.
 */
#include "SectionBuilder.h"

#include <new>
#include <utility>

#include "BuildObserver.h"
#include "NodeAttributes.h"
#include "ResultCode.h"

namespace cncfs {

namespace {

const SharedString& FindTextId(const StringPairList& attributes) {
  return FirstValue(attributes, "textid");
}
const SharedString& FindTextId(const XmlAttributeList& attributes) {
  return attributes.Find("textid").value;
}

// Whether a and b are the same text but for the case of ASCII letters.
bool EqualIgnoringCase(const char* a, const char* b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (lower(*a) != lower(*b)) return false;
  }
  // True only if both texts ended together: "root" against "roots" stops at '\0' against 's' and
  // gives false.
  return *a == *b;
}

}  // namespace

bool EnsureRootElement(FsTree& elements) {
  if (elements.Root() != nullptr) return true;
  const SharedString type("ROOT");
  const SharedString id("root");
  if (type.IsEmpty() || id.IsEmpty()) return false;
  FsDirectory* root = NewElement<FsDirectory>(elements, type);
  if (root == nullptr) return false;
  // The element joins the tree last, so a failed SetId or Settle leaves the tree as it was and
  // only the loose element has to be discarded.
  if (!root->SetId(id) || (elements.Arena() != nullptr && !root->Settle(elements.Arena())) ||
      elements.AddSibling(root) != kTreeOk) {
    DiscardElement(elements, root);
    return false;
  }
  return true;
}

int32_t BuildDescription(const char* path, FsTree* elements, StringMap* textIdMap) {
  // The builder puts the element tree's cursor back when it goes.
  SectionBuilder sink(elements, textIdMap);
  if (XmlDocument::IsBinaryPath(path)) return XmlDocument::ReadBinary(path, sink);
  const int32_t parsed = XmlDocument::ParseText(path, sink);
  // The sink's own failure takes precedence over the parser's result, so the caller sees running
  // out of memory as such.
  return sink.MemoryFailed() ? kOutOfMemory : parsed;
}

void SectionBuilder::Enter() {
  if (++level_ == 1) {
    section_ = lastSection_;
    if (section_ == kRoot) {
      // The section's node made sure of the ROOT element (EnsureRootElement).
      static_cast<void>(elements_->GoRoot());
      builder_.emplace(elements_, observer_);
    } else if (section_ == kNames) {
      // Room for a name of every element built; without the memory for it the map grows as
      // the names come.
      const uint32_t held = textIdMap_->Count();
      if (elementsBuilt_ <= UINT32_MAX - held) {
        static_cast<void>(textIdMap_->Reserve(held + elementsBuilt_));
      }
      names_.emplace(textIdMap_, observer_);
    }
  } else if (builder_) {
    builder_->EnterLast();
  }
}

void SectionBuilder::Leave() {
  // A Leave at the top changes nothing, which keeps level_ from wrapping below 0.
  if (level_ == 0) return;
  if (--level_ == 0) {
    if (builder_) {
      // The count has to be read before the reset below destroys the builder. The sum stops at
      // UINT32_MAX instead of wrapping to a small number.
      const uint32_t built = builder_->Built();
      elementsBuilt_ = built <= UINT32_MAX - elementsBuilt_ ? elementsBuilt_ + built : UINT32_MAX;
    }
    builder_.reset();
    names_.reset();
  } else if (builder_) {
    builder_->Leave();
  }
}

bool SectionBuilder::Open(SharedString& name, StringPairList& attributes, const NodePlace& place) {
  return Opened(name, attributes, place);
}

bool SectionBuilder::Open(SharedString& name, XmlAttributeList& attributes,
                          const NodePlace& place) {
  return Opened(name, attributes, place);
}

void SectionBuilder::Text(SharedString& text) {
  if (observer_ != nullptr) observer_->Text(text);
}

void SectionBuilder::Close() {
  if (observer_ != nullptr) observer_->Close();
  if (pending_) {
    pending_ = false;  // it held nothing
  } else {
    Leave();
  }
}

SectionBuilder::Section SectionBuilder::SectionOf(const SharedString& name) {
  if (name.Compare("root", 0) == 0) return kRoot;
  if (name.Compare("VirtualNames", 0) == 0) return kNames;
  // Only the exact spelling opens a section. "Root" gets here, is reported to an observer and is
  // then passed over as kOther.
  if (observer_ != nullptr &&
      (EqualIgnoringCase(name.CStr(), "root") || EqualIgnoringCase(name.CStr(), "VirtualNames"))) {
    observer_->Report(BuildObserver::Problem::kSectionIgnored, -1, nullptr, 0);
  }
  return kOther;
}

template <typename List>
bool SectionBuilder::Opened(SharedString& name, List& attributes, const NodePlace& place) {
  // A node opening while another is pending is that node's first child. Entering the parent first
  // gives Add the right level_ and section_.
  if (pending_) {
    pending_ = false;
    Enter();
  }
  // The observer comes before Add because Add may move strings out of the name and the list.
  if (observer_ != nullptr && !observer_->Open(name, attributes, place)) return Fail();
  if (!Add(name, attributes)) return false;
  if (place.form == NodeForm::kStartTag) {
    Enter();
  } else {
    pending_ = true;
  }
  return true;
}

template <typename List>
bool SectionBuilder::Add(SharedString& name, List& attributes) {
  if (level_ == 0) {
    lastSection_ = SectionOf(name);
    if (lastSection_ == kRoot && !EnsureRootElement(*elements_)) return Fail();
    return true;
  }
  if (section_ == kRoot && builder_) {
    // Only kOutOfMemory ends the reading; after any other result of the builder the next node is
    // read as usual.
    return builder_->Add(name, attributes) != kOutOfMemory || Fail();
  }
  // Only direct children of the section are names; nodes nested deeper fall through and are
  // ignored.
  if (section_ == kNames && level_ == 1 && names_) {
    if (observer_ != nullptr) ReportDisplayNameAttributes(attributes, *observer_);
    return names_->Add(std::move(name), FindTextId(attributes)) != kOutOfMemory || Fail();
  }
  return true;
}

void SectionBuilder::End(int32_t result) {
  if (observer_ != nullptr) observer_->End(result);
}

}  // namespace cncfs
