// Display names: the "VirtualNames" section of a description, which gives each element a text id.
#pragma once

#include <cstdint>

#include "StringMap.h"
#include "StringPair.h"
#include "XmlAttributeList.h"
#include "XmlTree.h"

namespace cncfs {

class BuildObserver;

// The display names of one section, entered one by one as the section is read: key "{" + name
// + "}", value the text id, unless the key is in the map already. The keys are appended at once
// and checked against those before them a few thousand at a time (StringMap::KeepUntilRepeated),
// so that a large section does not wait for memory at every name; the map ends as Inserts name
// by name would leave it. The names still pending are checked at Finish, or when the section
// goes. With an observer each name is checked as it is entered, so that the observer hears of it
// at its node (BuildObserver: NameRead, or the repeat and every node after it).
class DisplayNameSection {
 public:
  explicit DisplayNameSection(StringMap* textIdMap, BuildObserver* observer = nullptr);
  DisplayNameSection(const DisplayNameSection&) = delete;
  DisplayNameSection& operator=(const DisplayNameSection&) = delete;
  // The names still pending are checked; the result was Finish's caller's to ask for.
  ~DisplayNameSection() { static_cast<void>(Finish()); }

  // Enters one node. A name handed over (moved) gives its block to the key when the block has
  // the room. 0; kSemanticError once a check found a key that was in the map already: the map then
  // holds the names before it, and the section takes no more; otherwise kOutOfMemory when memory
  // for the entry ran out.
  [[nodiscard]] int32_t Add(SharedString name, const SharedString& textId);
  // Checks the names still pending: 0, or kSemanticError as for Add.
  [[nodiscard]] int32_t Finish();

 private:
  StringMap* map_;
  BuildObserver* observer_;
  uint32_t from_;  // the first entry not checked yet
  int32_t result_ = 0;
};

// Reads the sibling list at the document's cursor into textIdMap: key "{" + node name + "}",
// value the node's "textid" attribute. 0; kNotLoaded without map; kSemanticError when a key is
// already in the map, with the entries before it kept and the later nodes not read; kOutOfMemory,
// likewise, when memory for an entry ran out. An observer, when given, hears each node opened (at
// depth 1, as a record) and closed, and of its problems.
[[nodiscard]] int32_t LoadDisplayNames(XmlTree& document, StringMap* textIdMap,
                                       BuildObserver* observer = nullptr);

// Tells observer of the attributes of a display-name node other than its one "textid".
void ReportDisplayNameAttributes(const XmlAttributeList& attributes, BuildObserver& observer);
void ReportDisplayNameAttributes(const StringPairList& attributes, BuildObserver& observer);

}  // namespace cncfs
