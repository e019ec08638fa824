#include "ModelBuilder.h"

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "BuildObserver.h"
#include "NodeAttributes.h"
#include "PathVariables.h"
#include "ResultCode.h"

namespace cncfs {

namespace {

// Whether the text is name, for the short names of the description's vocabulary: compared inline,
// byte by byte, since a call of strcmp costs more than the comparison itself.
bool IsName(const char* text, const char* name) {
  for (; *name != '\0'; ++text, ++name) {
    if (*text != *name) return false;
  }
  return *text == '\0';
}

// A new element for tree of the kind the node name asks for; null for an unknown name (*known
// false) or when memory ran out.
FsElement* NewNamedElement(const FsTree& tree, const SharedString& name, const SharedString& type,
                           bool* known) {
  *known = true;
  const char* text = name.CStr();
  if (IsName(text, "file")) return NewElement<FsFile>(tree, type);
  if (IsName(text, "dir")) return NewElement<FsDirectory>(tree, type);
  if (IsName(text, "container")) return NewElement<FsContainer>(tree, type);
  *known = false;
  return nullptr;
}

// Applies the tokens of the "attr" list, the pieces between its "|" separators, in order;
// kSemanticError when a "root" token marks a non-directory. The pieces are compared where they
// stand in the text: cutting the list into strings first would cost an allocation per token. An
// observer hears of every piece that is no token the library knows ("lng" is known and does
// nothing), with index, the list's place among the node's attributes.
template <bool kObserved>
[[nodiscard]] int32_t ApplyAttributeTokens(FsElement& element, const SharedString& attr,
                                           BuildObserver* observer, int32_t index) {
  int32_t result = kOk;
  const char* piece = attr.CStr();
  for (;;) {
    // The tokens are a few bytes each: a loop finds the end sooner than a call would.
    const char* end = piece;
    while (*end != '\0' && *end != '|') ++end;
    const auto length = static_cast<std::size_t>(end - piece);
    // The access level a token sets; -1 for none.
    int level = -1;
    switch (length) {
      case 4:
        if (std::memcmp(piece, "root", 4) == 0) {
          element.AddFlags(FlagRoot);
          if (!element.IsDirectory()) result = kSemanticError;
          level = -2;
        } else if (std::memcmp(piece, "user", 4) == 0) {
          level = 3;
        }
        break;
      case 6:
        if (std::memcmp(piece, "system", 6) == 0) level = 0;
        break;
      case 7:
        if (std::memcmp(piece, "oem_low", 7) == 0) level = 2;
        break;
      case 8:
        if (std::memcmp(piece, "oem_high", 8) == 0) level = 1;
        break;
      default:
        break;
    }
    if (level >= 0) element.SetAccessLevel(level);
    if constexpr (kObserved) {
      if (level == -1 && length != 0 && !(length == 3 && std::memcmp(piece, "lng", 3) == 0)) {
        observer->Report(BuildObserver::Problem::kUnknownToken, index, piece, length);
      }
    }
    if (*end == '\0') break;
    piece = end + 1;
  }
  return result;
}

// The attributes the builder reads, each the first of its name on the node (an absent one reads
// as the empty text), found in one pass over the node's attributes.
struct ElementAttributes {
  enum Name {
    kHideInXtm,
    kUuid,
    kType,
    kPath,
    kInputPath,
    kOutputPath,
    kSpecialPath,
    kDefPath,
    kRecycle,
    kExt,
    kAttr,
    kNames
  };

  static constexpr const char* const* kNamesOf = kElementAttributeNames;
  static_assert(sizeof(kElementAttributeNames) / sizeof(kElementAttributeNames[0]) == kNames);

  template <typename List>
  ElementAttributes(List& attributes, ModelBuilder::NameCache* cache) {
    using Cache = ModelBuilder::NameCache;
    const SharedString* const absent = &Absent();
    for (const SharedString*& value : values) value = absent;
    uint32_t missing = (1u << kNames) - 1;
    const uint32_t count = attributes.Count();
    for (uint32_t i = 0; i < count && missing != 0; ++i) {
      const auto& attribute = attributes.At(i);
      const char* name = NameOf(attribute).CStr();
      int n = -1;
      if (i < Cache::kPlaces && name == cache->names[i].CStr()) {
        n = cache->kinds[i];
      } else {
        n = Kind(name);
        if (i < Cache::kPlaces) {
          cache->names[i] = NameOf(attribute);
          cache->kinds[i] = static_cast<int8_t>(n);
        }
      }
      if (n >= 0 && (missing & (1u << n)) != 0) {
        values[n] = &attribute.value;
        missing &= ~(1u << n);
        if (n == kUuid) uuidIndex = i;
      }
    }
    // The uuid becomes the id between braces: from a writable list it is taken, block and all.
    if constexpr (!std::is_const_v<List>) {
      if ((missing & (1u << kUuid)) == 0) {
        auto* attribute = attributes.MutableAt(uuidIndex);
        if (attribute != nullptr) takenUuid = &attribute->value;
      }
    }
  }

  const SharedString& operator[](Name name) const { return *values[name]; }
  // Whether the node has the attribute, which may still be empty.
  bool Has(Name name) const { return values[name] != &Absent(); }
  // The value of an attribute the node lacks: the empty text.
  static const SharedString& Absent() {
    static const SharedString empty;
    return empty;
  }

  // The attribute name is read as; -1 for none. The names begin with eleven different letters:
  // the first one tells which it can be.
  static int Kind(const char* name) {
    const int n = ByInitial(name[0]);
    return n >= 0 && IsName(name, kNamesOf[n]) ? n : -1;
  }

  static int ByInitial(char initial) {
    switch (initial) {
      case 'h':
        return kHideInXtm;
      case 'u':
        return kUuid;
      case 't':
        return kType;
      case 'p':
        return kPath;
      case 'i':
        return kInputPath;
      case 'o':
        return kOutputPath;
      case 's':
        return kSpecialPath;
      case 'd':
        return kDefPath;
      case 'r':
        return kRecycle;
      case 'e':
        return kExt;
      case 'a':
        return kAttr;
      default:
        return -1;
    }
  }

  const SharedString* values[kNames];
  uint32_t uuidIndex = 0;
  SharedString* takenUuid = nullptr;  // the uuid, when it may be taken out of its list
};

// Tells observer of each "$NAME$" that stays in a path after its expansion: no variable the
// path's attribute expands, or a second occurrence of one. Lower-case letters count too, since a
// variable written in another case is not expanded either.
void ReportVariablesLeft(const SharedString& path, int32_t index, BuildObserver& observer) {
  const char* text = path.CStr();
  for (const char* at = std::strchr(text, '$'); at != nullptr; at = std::strchr(at, '$')) {
    const char* end = at + 1;
    while ((*end >= 'A' && *end <= 'Z') || (*end >= 'a' && *end <= 'z') ||
           (*end >= '0' && *end <= '9') || *end == '_') {
      ++end;
    }
    if (*end == '$' && end > at + 1) {
      observer.Report(BuildObserver::Problem::kUnknownVariable, index, at,
                      static_cast<std::size_t>(end + 1 - at));
      at = end + 1;
    } else {
      at = end;
    }
  }
}

// Where the first attribute the builder reads as name stands among the node's attributes.
template <typename List>
int32_t IndexOf(const List& attributes, ElementAttributes::Name name) {
  return IndexOf(attributes, ElementAttributes::kNamesOf[name]);
}

// Builds the element of one node, whose attributes are list. Returns it (null when the node
// yields none) and sets *result to kSemanticError for a semantic error, or to kOutOfMemory when
// memory ran out. Observed (kObserved), the observer hears of the errors and of the values that are
// almost surely not what was meant.
template <bool kObserved, typename List>
FsElement* BuildElement(const FsTree& tree, const SharedString& name, const List& list,
                        const ElementAttributes& attributes, BuildObserver* observer,
                        int32_t* result) {
  using Problem = BuildObserver::Problem;
  const SharedString& uuid = attributes[ElementAttributes::kUuid];
  const SharedString& type = attributes[ElementAttributes::kType];
  if (uuid.IsEmpty() || type.IsEmpty()) {
    if constexpr (kObserved) {
      if (uuid.IsEmpty()) observer->Report(Problem::kNoUuid, -1, nullptr, 0);
      if (type.IsEmpty()) observer->Report(Problem::kNoType, -1, nullptr, 0);
    }
    *result = kSemanticError;
    return nullptr;
  }
  bool known = false;
  FsElement* element = NewNamedElement(tree, name, type, &known);
  if (!known) {
    if constexpr (kObserved) observer->Report(Problem::kUnknownElement, -1, nullptr, 0);
    *result = kSemanticError;
  }
  if (element == nullptr) {
    if (known) *result = kOutOfMemory;
    return nullptr;
  }
  bool complete = attributes.takenUuid != nullptr
                      ? element->TakeId(std::move(*attributes.takenUuid))
                      : element->SetId(uuid);
  element->SetType(type);
  for (int slot = 0; slot < kPathSlots && complete; ++slot) {
    const SharedString& value =
        attributes[static_cast<ElementAttributes::Name>(ElementAttributes::kPath + slot)];
    if (value.IsEmpty()) continue;
    SharedString expanded;
    complete = ExpandPathVariables(value, static_cast<PathSlot>(slot), &expanded, tree.Arena());
    if constexpr (kObserved) {
      const auto attribute = static_cast<ElementAttributes::Name>(ElementAttributes::kPath + slot);
      if (complete) ReportVariablesLeft(expanded, IndexOf(list, attribute), *observer);
    }
    complete = complete && element->StorePath(std::move(expanded), slot);
  }
  // An element starts without recycle mark and extension: only the attributes there are stored.
  if (!complete ||
      (attributes.Has(ElementAttributes::kRecycle) &&
       !element->StoreRecycle(attributes[ElementAttributes::kRecycle])) ||
      (attributes.Has(ElementAttributes::kExt) &&
       !element->StoreExtension(attributes[ElementAttributes::kExt]))) {
    DiscardElement(tree, element);
    *result = kOutOfMemory;
    return nullptr;
  }
  element->AddFlags(FlagValid);
  int32_t attrIndex = -1;
  if constexpr (kObserved) {
    if (!IsKnownTypeWord(type)) {
      observer->Report(Problem::kUnknownType, IndexOf(list, ElementAttributes::kType), type.CStr(),
                       std::strlen(type.CStr()));
    }
    attrIndex = IndexOf(list, ElementAttributes::kAttr);
  }
  if (ApplyAttributeTokens<kObserved>(*element, attributes[ElementAttributes::kAttr], observer,
                                      attrIndex) != kOk) {
    if constexpr (kObserved) observer->Report(Problem::kRootOnFile, -1, nullptr, 0);
    *result = kSemanticError;
  }
  return element;
}

}  // namespace

ModelBuilder::ModelBuilder(FsTree* elements, BuildObserver* observer)
    : elements_(elements), observer_(observer) {}

ModelBuilder::~ModelBuilder() {
  // The element tree's cursor goes back to the directory it started on.
  // Each directory entered has its parent.
  for (; entered_ > 0; --entered_) static_cast<void>(elements_->GoParent());
}

template <typename List>
int32_t ModelBuilder::Add(const SharedString& name, List& attributeList) {
  return observer_ == nullptr ? AddNode<false>(name, attributeList)
                              : AddNode<true>(name, attributeList);
}

template <bool kObserved, typename List>
int32_t ModelBuilder::AddNode(const SharedString& name, List& attributeList) {
  using Problem = BuildObserver::Problem;
  last_ = nullptr;
  if constexpr (kObserved) lastFile_ = false;
  if (skipped_ != 0) return result_;
  if (result_ != kOk) {
    // A hidden node would not be built anyway.
    if constexpr (kObserved) {
      if (FirstValue(attributeList, "hide_in_xtm").Compare("true", 0) != 0) {
        observer_->Report(Problem::kCutShort, -1, nullptr, 0);
      }
    }
    return result_;
  }
  if constexpr (kObserved) {
    ReportAttributeNames(attributeList, ElementAttributes::kNamesOf, ElementAttributes::kNames,
                         *observer_);
  }
  const ElementAttributes attributes(attributeList, &names_);
  const SharedString& hide = attributes[ElementAttributes::kHideInXtm];
  if constexpr (kObserved) {
    const int32_t index = IndexOf(attributeList, ElementAttributes::kHideInXtm);
    if (index >= 0 && hide.Compare("true", 0) != 0 && hide.Compare("false", 0) != 0) {
      observer_->Report(Problem::kHideValue, index, hide.CStr(), std::strlen(hide.CStr()));
    }
  }
  if (IsName(hide.CStr(), "true")) return kOk;
  FsElement* element =
      BuildElement<kObserved>(*elements_, name, attributeList, attributes, observer_, &result_);
  if (element == nullptr) return result_;
  if (JoinTree(*elements_, element) != kTreeOk) {
    DiscardElement(*elements_, element);  // nothing in the tree refers to it
    result_ = kOutOfMemory;
    return result_;
  }
  ++built_;
  if constexpr (kObserved) {
    observer_->Built(*element);
    lastFile_ = !element->IsDirectory();
  }
  if (element->IsDirectory()) {
    // The element just joined is the cursor node's last child; its up-directory goes below it
    // without moving the cursor.
    last_ = elements_->GetCursor()->LastChild();
    if (upDirectoryId_.IsEmpty()) {
      upDirectoryId_ = SharedString(kUpDirectoryId);
      // Settled once, the id the up-directory elements share needs no settling for each.
      if (elements_->Arena() != nullptr && !upDirectoryId_.Settle(elements_->Arena())) {
        upDirectoryId_ = SharedString::Adopt(nullptr);
      }
    }
    const int32_t added = AddUpDirectory(*elements_, last_, &upDirectoryId_, &upDirectory_);
    if (added != kOk) {
      last_ = nullptr;
      result_ = kOutOfMemory;
    }
  }
  return result_;
}

template int32_t ModelBuilder::Add(const SharedString&, const XmlAttributeList&);
template int32_t ModelBuilder::Add(const SharedString&, const StringPairList&);
template int32_t ModelBuilder::Add(const SharedString&, StringPairList&);
template int32_t ModelBuilder::Add(const SharedString&, XmlAttributeList&);

void ModelBuilder::EnterLast() {
  if (observer_ != nullptr) {
    if (lastFile_ && result_ == kOk) {
      observer_->Report(BuildObserver::Problem::kChildrenOfFile, -1, nullptr, 0);
    }
    lastFile_ = false;
  }
  if (last_ == nullptr || result_ != kOk) {
    ++skipped_;
    return;
  }
  // last_ is a node of the tree.
  static_cast<void>(elements_->SetCursor(last_));
  ++entered_;
  last_ = nullptr;
}

void ModelBuilder::Leave() {
  last_ = nullptr;
  if (observer_ != nullptr) lastFile_ = false;
  if (skipped_ != 0) {
    --skipped_;
  } else if (entered_ != 0) {
    // The directory entered has its parent.
    static_cast<void>(elements_->GoParent());
    --entered_;
  }
}

// The document's nodes are handed over in document order, descending only into the nodes whose
// children the builder takes: the walk is iterative, and the levels it climbs back are counted.
// An observer hears each node visited opened below the section's node, and closed once its
// children are done.
int32_t BuildModel(XmlTree& document, FsTree* elements, BuildObserver* observer) {
  if (elements == nullptr) return kNotLoaded;
  if (document.GoFirstSibling() != kTreeOk) return kOk;
  ModelBuilder builder(elements, observer);
  uint32_t depth = 0;
  for (;;) {
    XmlNode& node = document.GetCursor()->GetValue();
    if (observer != nullptr &&
        !observer->Open(node.name, node.attributes, {depth + 1, NodeForm::kRecord})) {
      return kOutOfMemory;
    }
    // An observer hears of the nodes that a semantic error cuts short too. The builder reads the
    // node as it stands: the document stays as it is.
    const int32_t added = builder.Add(node.name, std::as_const(node.attributes));
    if (added != kOk && (observer == nullptr || added != kSemanticError)) return added;
    if (builder.TakesChildren() && document.GoFirstChild() == kTreeOk) {
      builder.EnterLast();
      ++depth;
      continue;
    }
    if (observer != nullptr) observer->Close();
    while (document.GoNextSibling() != kTreeOk) {
      if (depth == 0) return builder.Result();
      --depth;
      // A node below the top has its parent.
      static_cast<void>(document.SetCursor(XmlTree::ParentOf(document.GetCursor())));
      builder.Leave();
      if (observer != nullptr) observer->Close();
    }
  }
}

}  // namespace cncfs
