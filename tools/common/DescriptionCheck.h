// The check of a description: reads it with the library's own reader and builders, with observers
// attached, and turns what they tell into findings: everything that makes the library stop
// reading or leave something out (errors), what it takes but is almost surely not what was meant
// (warnings), and which elements an error keeps from being built (notes). A finding holds what
// was found and the data its message shows; FindingWriter makes the message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cncfs::tool {

// No node: a finding on the text or the file as a whole, a section's parent.
constexpr std::size_t kNoNode = static_cast<std::size_t>(-1);

struct Finding {
  enum class Severity : uint8_t { kError, kWarning, kNote };
  // What was found. The data each kind's message shows is said after it; the fields not named
  // are empty.
  enum class Kind : uint8_t {
    // The file as a whole.
    kEmptyFile,
    kFormMismatch,   // word: what the file is or has ("looks like XML text: name it .xml")
    kBinaryDamage,   // word: the damage
    kNoRootSection,  // (the last finding, once all is read)
    // The text and its syntax.
    kQuoteMissing,     // word: the attribute; count: the line its value runs on to, 0 when the
                       // value ends in '='; other place: the syntax error
    kNeverClosed,      // subject: the start tag ("<dir> {uuid}"); other place: the file's end
    kSyntaxError,      // word: the bytes there; other place: the comment before it (line 0: none)
    kTooDeep,          // elements nested deeper than the reader takes
    kNulByteEnds,      // a NUL byte in a tag ends the reading
    kTextAfterLast,    // text after the last element
    kCommentTakesTag,  // other place: the comment's end; count, limit: the tag's line and column
    kEndTagMismatch,   // word: the end tag's name; subject: the start tag it closes; other place:
                       // where that one begins
    // A node and what the builders make of it.
    kRepeatedId,         // word: the uuid; other: where the first element of the id is ("at 4:5",
                         // "in /root[1]/dir[2]"); count: the elements built inside this one
    kLacksUuidOrType,    // subject: the node; word: what it lacks ("no uuid", "an empty type");
                         // other: the second thing it lacks, when both
    kUnknownElement,     // word: the node's name
    kRootOnFile,         // subject: the node
    kChildrenOfFile,     // subject: the node; count: the nodes inside it
    kCutShort,           // subject: the node; other: the error ("at 4:5"); flag: it holds others
    kMoreCutShort,       // count: the further nodes cut short; other: the error
    kRepeatedName,       // word: the key ("{name}"); other: where the first is, empty if unknown
    kNameNotRead,        // word: the entry's name; other: the duplicate ("at 4:5")
    kMoreNamesNotRead,   // count: the further entries; other: the duplicate
    kSectionIgnored,     // word: the section's name
    kUnknownAttribute,   // word: the attribute; subject: the node, empty for a display-name entry;
                         // other: the attribute meant, when a slip is likely
    kRepeatedAttribute,  // word: the attribute
    kUnknownToken,       // word: the token; flag: the element has no access level
    kHideValue,          // word: the value
    kUnknownType,        // word: the type word; other: the word meant, when a slip is likely
    kUnknownVariable,    // word: the variable; subject: the attribute, empty when unknown; other:
                         // the variable meant, when a slip is likely
    // The element built, as hosts get its record.
    kIdTooLong,           // count: the length; limit: the field's size
    kPathTooLong,         // likewise, after translation
    kNameTooLong,         // likewise, after translation
    kTextIdTooLong,       // likewise
    kLogicalPathTooLong,  // likewise; flag: the element holds others
    kDriveNotInMap,     // subject: the attribute; word: the stored path; other: what the drive map
                        // gives the element's uuid for it ("$ICO" and "$LNG" paths), empty when
                        // the path is judged as stored; extra: that uuid
    kNoDrive,           // likewise, for a path that names no drive
    kSiblingName,       // word: the name; other: where the sibling of that name is
    kNameForNoElement,  // word: the uuid the display name is for
  };
  Severity severity = Severity::kError;
  Kind kind = Kind::kEmptyFile;
  // Where the finding is, in the text form: line and column from 1; 0 for none.
  int32_t line = 0;
  int32_t column = 0;
  // Where it is otherwise: a node path in the binary form ("/root[1]/dir[2]"), or "byte N";
  // empty (with line 0) for the file as a whole.
  std::string place;
  // The node it is about, counting the nodes the builders were handed from 0; kNoNode for none.
  std::size_t node = kNoNode;
  // The data of the message, as the kinds say.
  std::string subject;
  std::string word;
  std::string other;
  std::string extra;
  int32_t otherLine = 0;  // another place the message names, in the text form
  int32_t otherColumn = 0;
  std::size_t count = 0;
  std::size_t limit = 0;
  bool flag = false;
};

// A node the builders were handed, as a report on the description shows it. Its texts are
// views into the report's NodeTexts, each kept once where nodes share it.
struct CheckedNode {
  std::size_t parent = kNoNode;  // the node that holds it; kNoNode for a section
  std::string_view name;
  std::string_view uuid;  // its first "uuid" attribute
  // Where it is: its '<' in the text form, its path in the binary form, as findings say it.
  int32_t line = 0;
  int32_t column = 0;
  std::string_view place;
  bool built = false;         // an element was made of it (it is listed unless its level hides it)
  bool error = false;         // an error of its own keeps it from being built
  std::string_view id;        // the element's id, when built
  std::string_view cutShort;  // "at 4:5": the error that keeps it from being built, when another's
};

// The texts the nodes of a report point into, in blocks that stay where they are.
class NodeTexts;

struct CheckReport {
  enum class Status {
    kChecked,     // findings holds everything found
    kCannotOpen,  // reason is the message that says why
    kOutOfMemory,
  };
  Status status = Status::kChecked;
  std::string reason;
  // In the order of the text, findings on the whole file last.
  std::vector<Finding> findings;
  // Every node in the order the builders were handed them, when asked for, and their texts,
  // shared by the copies of the report.
  std::vector<CheckedNode> nodes;
  std::shared_ptr<const NodeTexts> nodeTexts;

  std::size_t Count(Finding::Severity severity) const;
};

// Checks the description at path; "-" reads standard input, as the binary form when it begins
// with an intact frame and as XML text otherwise. The form of a file follows the name, as the
// library chooses it; bytes of the other form, or text behind a UTF-8 byte-order mark, are one
// error that says so. With nodes, the report also holds every node. The paths are judged as the
// drive-map file at driveMapPath translates them (null: the built-in table).
CheckReport CheckDescription(const std::string& path, bool nodes = false,
                             const std::string* driveMapPath = nullptr);

}  // namespace cncfs::tool
