// BuildObserver: what the conversion of a description into elements and display names leaves out
// or doubts, told as it happens, for a reader that reports on a description (the check command).
#pragma once

#include <cstddef>
#include <cstdint>

#include "NodeEvents.h"
#include "SharedString.h"

namespace cncfs {

class FsElement;

// The builders pass every node event they are handed on to an observer, when they are given
// one, before they work on the node: its Open, with the name, the attributes and the place the
// reader gave (the observer reads them and leaves them as they are; its Open returns true unless
// memory ran out), its Text, its Close and the End. So the observer follows the nodes and their
// nesting by the readers' own events, and what the builders make of a node (Built, NameRead,
// Report) comes after the node's Open and before the next event. The builders that walk a document
// tree tell its nodes as records of the binary form are told (NodeForm::kRecord), below the
// section's node. With no observer the builders do exactly what they do without this interface;
// the checks that only an observer needs (the warnings) run only when one is given.
class BuildObserver : public NodeEvents {
 public:
  enum class Problem : uint8_t {
    // Errors: the library drops something because of them.
    kNoUuid,          // an element without uuid (or an empty one): not built, section cut short
    kNoType,          // an element without type (or an empty one): likewise
    kUnknownElement,  // a node name other than "dir", "container" and "file": likewise
    kRootOnFile,      // the "root" token on a file: built, but the section is cut short after it
    kChildrenOfFile,  // the nodes inside a file, which is no directory: none is built
    kCutShort,        // a node that an earlier error of its section keeps from being built
    kRepeatedName,    // a display name given before: the section is not read on from it
    kNameNotRead,     // a display-name node after a repeated one: not read
    kSectionIgnored,  // a top-level node named like a section in another case: not read
    // Warnings: the library takes the node, but it is almost surely not what was meant.
    kUnknownAttribute,   // an attribute the node's kind does not have (text: its name)
    kRepeatedAttribute,  // a second attribute of a name, of which only the first counts (name)
    kUnknownToken,       // a piece of the "attr" list that is no token the library knows
    kHideValue,          // "hide_in_xtm" neither "true" nor "false" (text: the value)
    kUnknownType,        // a type word the library gives no meaning (text: the word)
    kUnknownVariable,    // a "$NAME$" that stays in a path as written (text: it)
  };

  virtual ~BuildObserver() = default;
  // The node's element was added to the element tree.
  virtual void Built(const FsElement& element) = 0;
  // The node gave the display name key (the name between braces).
  virtual void NameRead(const SharedString& key) = 0;
  // A problem of the node. attribute is the index of the attribute it concerns in the node's
  // list, or -1; text and length what it is about, as the list above says (null and 0 for the
  // errors).
  virtual void Report(Problem problem, int32_t attribute, const char* text, std::size_t length) = 0;
};

}  // namespace cncfs
