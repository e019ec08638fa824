#include "commands/Checker.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iostream>
#include <iterator>  // std::begin
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "BuildObserver.h"
#include "Crt.h"
#include "DriveMap.h"
#include "ElementInfo.h"
#include "FsElement.h"
#include "FsTree.h"
#include "Memory.h"
#include "MemoryStream.h"
#include "ModelBuilder.h"
#include "NodeAttributes.h"
#include "PathVariables.h"
#include "SectionBuilder.h"
#include "StringMap.h"
#include "XmlDocument.h"
#include "XmlParser.h"
#include "common/BinaryCheck.h"
#include "common/DriveMapTable.h"
#include "common/EditDistance.h"
#include "common/InputFile.h"
#include "common/JsonWriter.h"
#include "common/TextOutput.h"

namespace cncfs::tool {

namespace {

using Severity = Finding::Severity;
using Problem = BuildObserver::Problem;

// After this many nodes cut short by one error, the rest are counted in one more note.
constexpr std::size_t kNotesPerCause = 20;

// Where each line of a text begins, to read the bytes at a line and column.
class LineTable {
 public:
  explicit LineTable(const std::string& text) : text_(text) {
    starts_.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') starts_.push_back(i + 1);
    }
  }
  // The offset of a position; the size of the text for one past its end.
  std::size_t Offset(XmlPosition at) const {
    if (at.line < 1 || at.column < 1 || static_cast<std::size_t>(at.line) > starts_.size()) {
      return text_.size();
    }
    return std::min(text_.size(), starts_[static_cast<std::size_t>(at.line) - 1] +
                                      static_cast<std::size_t>(at.column) - 1);
  }
  XmlPosition Position(std::size_t offset) const {
    const auto next = std::upper_bound(starts_.begin(), starts_.end(), offset);
    const auto index = static_cast<std::size_t>(next - starts_.begin()) - 1;
    return {static_cast<int32_t>(index + 1), static_cast<int32_t>(offset - starts_[index] + 1)};
  }

 private:
  const std::string& text_;
  std::vector<std::size_t> starts_;
};

bool IsNameByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// What a message shows of the bytes at offset: a quoted word or byte, "a NUL byte" or "the end
// of the file".
std::string DescribeBytes(const std::string& text, std::size_t offset) {
  if (offset >= text.size()) return "the end of the file";
  const auto first = static_cast<unsigned char>(text[offset]);
  if (first == 0) return "a NUL byte";
  if (IsNameByte(first)) {
    std::size_t end = offset;
    while (end < text.size() && end - offset < 40 && IsNameByte(text[end])) ++end;
    return Quoted(text.substr(offset, end - offset));
  }
  if (first > 0x20 && first < 0x7F) return Quoted(std::string(1, text[offset]));
  static const char kHex[] = "0123456789abcdef";
  return std::string("the byte 0x") + kHex[first >> 4] + kHex[first & 0xF];
}

std::string StringOf(const SharedString& text) {
  return std::string(text.CStr());
}

std::string At(XmlPosition at) {
  return std::to_string(at.line) + ":" + std::to_string(at.column);
}

// "; did you mean 'x'?" for the known word that name most likely stands for; empty when none is
// near enough to be a slip.
std::string Suggestion(const std::string& name, const std::vector<const char*>& known) {
  const std::string best = ClosestWord(name, std::vector<std::string>(known.begin(), known.end()));
  return best.empty() ? "" : "; did you mean " + Quoted(best) + "?";
}

// The names an attribute of an element may have, as the builder reads them.
const std::vector<const char*> kElementAttributes(std::begin(kElementAttributeNames),
                                                  std::end(kElementAttributeNames));

// Listens to the reader and the builders of one description, and turns what they tell into
// findings. The calls about a node come right after its Node call, so the node they are about is
// always the one added last; the text form's places come from the parser just before.
class Listener final : public XmlParserObserver, public BuildObserver {
 public:
  // text is the whole text form, or null for the binary form, whose nodes are named by paths.
  // nodes: whether to keep every node for the report (Nodes).
  // driveMap translates the paths as the library will; textIds is the map the builders fill, read
  // once they are done.
  Listener(const std::string* text, bool nodes, StringMap* driveMap, const StringMap* textIds)
      : text_(text), keepNodes_(nodes), driveMap_(driveMap), textIds_(textIds) {
    if (text != nullptr) lines_.emplace(*text);
    frames_.emplace_back();  // the document, whose children are the sections
  }

  // --- the parser (text form only)

  void TagStart(XmlPosition at) override {
    EnterPending();
    tag_ = at;
    commentEnd_ = {};
    tagOpen_ = true;
    attributes_.clear();
  }
  void Attribute(const SharedString& name, const SharedString& value, XmlPosition at,
                 XmlPosition open, XmlPosition close) override {
    EnterPending();
    attributes_.push_back({StringOf(name), StringOf(value), at, open, close});
  }
  void EndTagName(const SharedString& name) override {
    EnterPending();
    tagOpen_ = false;
    if (frames_.size() < 2) return;
    const Frame& closed = frames_.back();
    if (StringOf(name) == closed.node.name) return;
    Add(Severity::kWarning, tag_, "",
        "end tag </" + Printable(StringOf(name)) + "> closes the " + OpenTag(closed.node) +
            " opened at " + At(closed.node.at) +
            ": the library closes the innermost open element, whatever the end tag's name");
    if (firstMismatch_.line == 0) {
      mismatchTag_ = tag_;
      firstMismatch_ = closed.node.at;
      firstMismatchName_ = OpenTag(closed.node);
    }
  }
  void CommentEnd(XmlPosition at) override {
    EnterPending();
    tagOpen_ = false;
    commentEnd_ = at;
    // A comment ends at its first greater-than: a tag inside it is read as comment text.
    const std::size_t begin = lines_->Offset(tag_) + 4;
    const std::size_t end = lines_->Offset(at);
    for (std::size_t i = begin; i + 1 < end; ++i) {
      const auto next = static_cast<unsigned char>((*text_)[i + 1]);
      if ((*text_)[i] != '<' || !(IsNameByte(next) || next == '/')) continue;
      Add(Severity::kError, tag_, "",
          "this comment ends at the first '>', at " + At(at) + ", and so takes in the tag at " +
              At(lines_->Position(i)) + ": the library leaves it out (is a '-->' missing?)");
      return;
    }
  }
  void End(const XmlParseEnd& end) override {
    EnterPending();
    end_ = end;
  }

  // --- the reader's node events, as the builders pass them on

  bool Open(SharedString& name, StringPairList& attributes, const NodePlace& place) override {
    return Opened(name, FirstValue(attributes, "uuid"), place);
  }
  bool Open(SharedString& name, XmlAttributeList& attributes, const NodePlace& place) override {
    return Opened(name, FirstValue(attributes, "uuid"), place);
  }
  void Text(SharedString&) override { EnterPending(); }
  void Close() override {
    EnterPending();
    if (open_.empty()) return;
    const bool entered = open_.back().entered;
    open_.pop_back();
    if (entered) Leave();
  }
  void End(int32_t) override { EnterPending(); }

  // --- the builders

  void Built(const FsElement& element) override {
    const std::string id = StringOf(element.Id());
    if (keepNodes_) {
      nodeList_.back().built = true;
      nodeList_.back().id = id;
    }
    const auto [first, added] = ids_.emplace(id, current_.where);
    if (!added) {
      current_.repeatFinding =
          AddHere(Severity::kWarning, -1,
                  "uuid " + Quoted(current_.uuid) + " is also that of the element " +
                      Describe(first->second) + ": the library finds only the first by it");
      current_.repeatLength = findings_[current_.repeatFinding].message.size();
    }
    // The children of a repeated id are never listed: asking for its children gives the first's.
    NodeInfo& parent = frames_.back().node;
    if (parent.repeatFinding != kNone) {
      ++parent.repeatChildren;
      std::string& message = findings_[parent.repeatFinding].message;
      message = message.substr(0, parent.repeatLength) + "; the " +
                (parent.repeatChildren == 1 ? std::string("element")
                                            : std::to_string(parent.repeatChildren) + " elements") +
                " it holds can never be listed";
    }
    current_.element = elements_.size();
    elements_.push_back({parent.element, current_.where, current_.index, id});
    JudgeRecord(element, id, parent.element);
    if (current_.tokenFinding != kNone && element.GetAccessLevel() == kDefaultAccessLevel) {
      findings_[current_.tokenFinding].message +=
          "; the element has no access level, so every user sees it";
    }
  }
  void NameRead(const SharedString& key) override {
    names_.emplace_back(StringOf(key), current_.where);
    nameAt_.emplace(StringOf(key), current_.where);
  }
  void Report(Problem problem, int32_t attribute, const char* text, std::size_t length) override {
    const std::string piece = text != nullptr ? std::string(text, length) : std::string();
    const std::string named = Named(current_);
    const std::string cut = ": it is not built, nor anything after it in this root section";
    if (keepNodes_) {
      if (problem == Problem::kNoUuid || problem == Problem::kNoType ||
          problem == Problem::kUnknownElement) {
        nodeList_.back().error = true;
      } else if (problem == Problem::kCutShort || problem == Problem::kNameNotRead) {
        nodeList_.back().cutShort = cause_;
      }
    }
    switch (problem) {
      case Problem::kNoUuid:
      case Problem::kNoType: {
        // Both are told at once for a node that lacks both: one finding says so.
        const bool uuid = problem == Problem::kNoUuid;
        const std::string what = std::string(HasAttribute(uuid ? "uuid" : "type") ? "an empty "
                                             : text_ != nullptr                   ? "no "
                                                                : "no (or an empty) ") +
                                 (uuid ? "uuid" : "type");
        if (!uuid && lacking_ != kNone && lackingNode_ == current_.where) {
          std::string& message = findings_[lacking_].message;
          message.replace(message.find(cut), cut.size(), " and " + what + cut);
          return;
        }
        lacking_ = AddHere(Severity::kError, -1, named + " has " + what + cut);
        lackingNode_ = current_.where;
        cause_ = Describe(current_.where);
        return;
      }
      case Problem::kUnknownElement:
        AddHere(Severity::kError, -1,
                "unknown element " + Quoted(current_.name) +
                    " (the library builds dir, container and file)" + cut);
        cause_ = Describe(current_.where);
        return;
      case Problem::kRootOnFile:
        AddHere(Severity::kError, -1,
                named +
                    " has the token 'root' in its attr list, which only a dir or a container "
                    "may have: the file is built, but nothing after it in this root section");
        cause_ = Describe(current_.where);
        return;
      case Problem::kChildrenOfFile:
        current_.childrenFinding = AddHere(Severity::kError, -1, named + " holds elements");
        return;
      case Problem::kCutShort:
        NoteCutShort(named + " is not built: cut short by the error " + cause_, "elements",
                     "are not built: cut short by the error " + cause_);
        return;
      case Problem::kRepeatedName: {
        const std::string key = "{" + current_.name + "}";
        const auto first = nameAt_.find(key);
        cause_ = Describe(current_.where);
        AddHere(Severity::kError, -1,
                "duplicate key " + Quoted(key) + " in VirtualNames" +
                    (first != nameAt_.end() ? " (first " + Describe(first->second) + ")" : "") +
                    ": the library stops reading this section here");
        return;
      }
      case Problem::kNameNotRead:
        NoteCutShort("VirtualNames entry " + Quoted(current_.name) +
                         " is not read: cut short by the duplicate " + cause_,
                     "entries", "are not read: cut short by the duplicate " + cause_);
        return;
      case Problem::kSectionIgnored: {
        // The name is one of the two in another case.
        const bool root = current_.name.size() == std::strlen("root");
        AddHere(Severity::kError, -1,
                "section " + Quoted(current_.name) +
                    " is ignored: section names are case-sensitive, and the library reads " +
                    (root ? "'root'" : "'VirtualNames'"));
        return;
      }
      case Problem::kUnknownAttribute: {
        const std::string& name = piece;
        const bool names = section_ == "VirtualNames";
        AddHere(
            Severity::kWarning, attribute,
            "unknown attribute " + Quoted(name) + " of " +
                (names ? "a VirtualNames entry" : named) + ": the library ignores it" +
                Suggestion(name, names ? std::vector<const char*>{"textid"} : kElementAttributes));
        return;
      }
      case Problem::kRepeatedAttribute:
        AddHere(Severity::kWarning, attribute,
                "attribute " + Quoted(piece) + " is given again: the library takes only the first");
        return;
      case Problem::kUnknownToken:
        current_.tokenFinding =
            AddHere(Severity::kWarning, attribute,
                    Quoted(piece) +
                        " in attr is no token the library knows (system, oem_high, oem_low, "
                        "user, root, lng): it does nothing");
        return;
      case Problem::kHideValue:
        AddHere(Severity::kWarning, attribute,
                "hide_in_xtm is " + Quoted(piece) +
                    ": the library hides an element only for 'true', so this one is shown");
        return;
      case Problem::kUnknownType:
        AddHere(Severity::kWarning, attribute,
                "type " + Quoted(piece) +
                    " is no type word the library knows (VIRT, NCK, CF, USB, PLC, RS232, "
                    "DPX): it lists the element with device type 0" +
                    Suggestion(piece, {"VIRT", "NCK", "CF", "USB", "PLC", "RS232", "DPX"}));
        return;
      case Problem::kUnknownVariable:
        current_.variableLeft = true;
        AddHere(Severity::kWarning, attribute,
                Quoted(piece) + " in " + AttributeName(attribute, "a path") +
                    " is no path variable of that attribute: the path keeps it as written" +
                    VariableInOtherCase(piece, AttributeName(attribute, "")));
        return;
    }
  }

  // Everything found, once the reader is done: parsed when the reading went through to the end
  // (always for the binary form).
  std::vector<Finding> Finish(bool parsed) {
    // When the text does not parse, what follows an end tag that closed another element than
    // it names was read in the wrong places: only the findings before it stand.
    if (!parsed && mismatchTag_.line != 0) {
      const XmlPosition cut = mismatchTag_;
      findings_.erase(std::remove_if(findings_.begin(), findings_.end(),
                                     [cut](const Finding& f) {
                                       return f.line > cut.line ||
                                              (f.line == cut.line && f.column > cut.column);
                                     }),
                      findings_.end());
    }
    if (text_ != nullptr) FinishText();
    if (parsed) {
      for (const auto& [key, where] : names_) {
        if (uuids_.count(key) != 0) continue;
        Add(Severity::kWarning, where.at, where.path,
            "no element of a root section has the uuid " + Quoted(key.substr(1, key.size() - 2)) +
                ": this display name is never shown");
      }
      JudgeTextIds();
      if (!sawRoot_) {
        whole_.push_back({Severity::kError, 0, 0, "",
                          "no 'root' section: the library lists nothing from this description"});
      }
    }
    std::stable_sort(findings_.begin(), findings_.end(), [](const Finding& a, const Finding& b) {
      return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    findings_.insert(findings_.end(), whole_.begin(), whole_.end());
    return std::move(findings_);
  }

  const XmlParseEnd& ParseEnd() const { return end_; }
  std::vector<CheckedNode> Nodes() { return std::move(nodeList_); }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  struct AttributeInfo {
    std::string name;
    std::string value;
    XmlPosition at;
    XmlPosition open;
    XmlPosition close;
  };
  // Where a node is: its start tag in the text form, its path in the binary form.
  struct Place {
    XmlPosition at;
    std::string path;
    bool operator==(const Place& other) const {
      return at.line == other.at.line && at.column == other.at.column && path == other.path;
    }
  };
  struct NodeInfo {
    std::string name;
    std::string uuid;
    std::size_t place = 0;  // among the siblings of its name, from 1
    XmlPosition at;
    Place where;
    std::vector<AttributeInfo> attributes;
    std::size_t cutNote = kNone;          // its note as a node cut short
    std::size_t tokenFinding = kNone;     // its warning on an unknown attr token
    std::size_t childrenFinding = kNone;  // its error as a file with children
    std::size_t index = kNoNode;          // among all nodes handed over
    std::size_t element = kNone;          // its entry in elements_, when built
    std::size_t repeatFinding = kNone;    // its warning on a repeated id
    std::size_t repeatChildren = 0;       // the elements built inside it, then
    std::size_t repeatLength = 0;         // of that warning's message before they are counted
    bool variableLeft = false;            // a path of it keeps a variable, as warned
  };
  // An element built, as the judging of its record once the text ids are known needs it.
  struct Element {
    std::size_t parent;  // in elements_; kNone for a top-level element
    Place where;
    std::size_t node;
    std::string id;
  };
  // A node opened: the node open innermost, which holds it, is entered now if it was not yet
  // (a record's content shows only as a node opens inside it). The builders follow the nesting
  // the same way, so the calls about a node that come next are about this one.
  bool Opened(const SharedString& name, const SharedString& uuid, const NodePlace& place) {
    pendingEnter_ = false;
    if (!open_.empty() && !open_.back().entered) EnterInnermost();
    Node(name, uuid, place.depth);
    open_.push_back({false});
    pendingEnter_ = place.form == NodeForm::kStartTag;
    return true;
  }
  // A start tag's content begins at the tag: the node is entered once the builders are done with
  // it, which the next call of the reader or of its events shows.
  void EnterPending() {
    if (!pendingEnter_) return;
    pendingEnter_ = false;
    EnterInnermost();
  }
  void EnterInnermost() {
    Enter();
    open_.back().entered = true;
  }
  void Node(const SharedString& name, const SharedString& uuid, uint32_t level) {
    tagOpen_ = false;
    Frame& parent = frames_.back();
    current_ = NodeInfo();
    current_.name = StringOf(name);
    current_.uuid = StringOf(uuid);
    current_.index = nodes_;
    ++nodes_;
    // Only the paths of the binary form need the places.
    if (text_ == nullptr) current_.place = ++parent.places[current_.name];
    if (text_ != nullptr) {
      current_.at = tag_;
      current_.attributes = std::move(attributes_);
      attributes_.clear();
    }
    current_.where = Where();
    if (keepNodes_) {
      CheckedNode node;
      node.parent = parent.node.index;
      node.name = current_.name;
      node.uuid = current_.uuid;
      node.line = current_.where.at.line;
      node.column = current_.where.at.column;
      node.place = current_.where.path;
      nodeList_.push_back(std::move(node));
    }
    if (level == 0) {
      section_ = current_.name;
      sawRoot_ = sawRoot_ || current_.name == "root";
      cause_.clear();
    } else if (section_ == "root" && !current_.uuid.empty()) {
      uuids_.insert("{" + current_.uuid + "}");
    }
  }
  // The node added last holds the nodes that follow, up to the matching Leave.
  void Enter() {
    frames_.push_back(Frame{current_, {}, nodes_});
    // A node with children: a note that it is not built covers all it holds.
    if (current_.cutNote != kNone) {
      std::string& message = findings_[current_.cutNote].message;
      const std::string is = " is not built";
      const std::size_t at = message.find(is);
      if (at != std::string::npos)
        message.replace(at, is.size(), " and all it holds are not built");
    }
  }
  void Leave() {
    if (frames_.size() < 2) return;
    const Frame& left = frames_.back();
    if (left.node.childrenFinding != kNone) {
      const std::size_t inside = nodes_ - left.before;
      findings_[left.node.childrenFinding].message =
          Named(left.node) + " holds " + std::to_string(inside) +
          (inside == 1 ? " element" : " elements") +
          ", which the library never builds: a file has no children";
    }
    frames_.pop_back();
  }

  // A node opened and not closed yet, and whether the nodes it holds have begun.
  struct OpenNode {
    bool entered;
  };
  std::vector<OpenNode> open_;
  bool pendingEnter_ = false;  // the node opened last is a start tag not entered yet

  struct Frame {
    NodeInfo node;
    std::map<std::string, std::size_t> places;  // the children of each name so far
    std::size_t before;                         // the nodes handed over before its children
  };

  // How messages name an element: its node name and, when it has one, its id.
  static std::string Named(const NodeInfo& node) {
    const bool element = node.name == "dir" || node.name == "container" || node.name == "file";
    std::string named = element ? node.name : Quoted(node.name) + " element";
    if (!node.uuid.empty()) named += " {" + Printable(node.uuid) + "}";
    return named;
  }
  // "<dir> {uuid}": a start tag, as messages about the nesting name it.
  static std::string OpenTag(const NodeInfo& node) {
    return "<" + Printable(node.name) + ">" +
           (node.uuid.empty() ? "" : " {" + Printable(node.uuid) + "}");
  }
  // "at LINE:COLUMN" or "in PATH".
  static std::string Describe(const Place& where) {
    return where.path.empty() ? "at " + At(where.at) : "in " + where.path;
  }

  // "; did you mean '$NAME$'?" for a variable that the attribute would expand when written in
  // capitals, as every variable is; the attribute's name is empty when the form does not tell it,
  // and then any path attribute counts.
  static std::string VariableInOtherCase(const std::string& variable,
                                         const std::string& attribute) {
    std::string capitals = variable;
    for (char& c : capitals) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (capitals == variable) return "";
    // The path attributes in the order of their slots.
    static const char* const kSlotAttributes[kPathSlots] = {"path", "input_path", "output_path",
                                                            "special_path", "def_path"};
    for (int slot = 0; slot < kPathSlots; ++slot) {
      if (!attribute.empty() && attribute != kSlotAttributes[slot]) continue;
      const SharedString written(capitals.c_str());
      SharedString expanded;
      if (ExpandPathVariables(written, static_cast<PathSlot>(slot), &expanded) &&
          std::strcmp(expanded.CStr(), written.CStr()) != 0) {
        return "; did you mean " + Quoted(capitals) + "?";
      }
    }
    return "";
  }

  // "the record's name is 300 bytes ...": a text longer than its record field holds.
  static std::string TooLong(const char* field, std::size_t length, uint32_t size,
                             const char* after) {
    return std::string("the record's ") + field + " is " + std::to_string(length) + " bytes" +
           after + ", more than its field holds: hosts get it cut to " + std::to_string(size - 1) +
           " bytes";
  }

  // The warnings on the record of the element just built, as the listing will fill it: a path
  // that no drive of the map translates, a text too long for its field, and a name that a
  // sibling has already.
  void JudgeRecord(const FsElement& element, const std::string& id, std::size_t parent) {
    if (id.size() > kIdBufferSize - 1) {
      AddHere(Severity::kWarning, -1, TooLong("id", id.size(), kIdBufferSize, ""));
    }
    if (!element.HasPath(kPathSlot) && !element.HasPath(kSpecialPathSlot)) return;
    // The path and the name as the listing makes them: the special path's, else the path's; the
    // name after the last slash, that of the output path (untranslated) when there is one.
    std::string path;
    std::string name;
    const auto translate = [&](int slot, bool wholeAsName) {
      const SharedString stored = element.GetPath(slot);
      JudgeDrive(element.Id(), stored, slot == kPathSlot ? "path" : "special_path");
      char buffer[1024];
      SpilledText spill;
      const char* text =
          TranslatePathText(driveMap_, element.Id(), stored, buffer, sizeof(buffer), &spill);
      if (text == nullptr) return;
      path = text;
      const char* slash = std::strrchr(text, '/');
      if (slash != nullptr || wholeAsName) name = slash != nullptr ? slash + 1 : text;
    };
    if (element.HasPath(kPathSlot)) translate(kPathSlot, false);
    if (element.HasPath(kOutputPathSlot)) {
      const SharedString output = element.GetPath(kOutputPathSlot);
      const char* slash = std::strrchr(output.CStr(), '/');
      name = slash != nullptr ? slash + 1 : output.CStr();
    }
    if (element.HasPath(kSpecialPathSlot)) translate(kSpecialPathSlot, true);
    if (path.size() > kPathBufferSize - 1) {
      AddHere(Severity::kWarning, -1,
              TooLong("path", path.size(), kPathBufferSize, " after translation"));
    }
    if (name.size() > kNameBufferSize - 1) {
      AddHere(Severity::kWarning, -1,
              TooLong("name", name.size(), kNameBufferSize, " after translation"));
    }
    if (name.empty()) return;
    const auto [first, added] =
        siblingNames_.emplace(std::to_string(parent) + "/" + name, current_.where);
    if (!added) {
      AddHere(Severity::kWarning, -1,
              "the name " + Quoted(name) + " is also that of the element " +
                  Describe(first->second) + " beside it: a host shows two entries of one name");
    }
  }

  // A warning on a stored path (after its variables) that no entry of the drive map translates:
  // its drive is not in the map, or it has none. A "$ICO" or "$LNG" path is judged by the map's
  // value for the element's uuid, which stands in for it; not at all when the map has none.
  void JudgeDrive(const SharedString& id, const SharedString& stored, const char* attribute) {
    std::string text = stored.CStr();
    // A path that begins with a variable left as written is warned of as such.
    if (current_.variableLeft && text.rfind('$', 0) == 0) return;
    std::string via;
    if (text.rfind("$ICO", 0) == 0 || text.rfind("$LNG", 0) == 0) {
      // The uuid as the translation takes it: between the id's first "{" and the next "}".
      const std::string whole = id.CStr();
      const std::size_t open = whole.find('{');
      const std::size_t close = open == std::string::npos ? open : whole.find('}', open + 1);
      const std::string uuid =
          close == std::string::npos ? "" : whole.substr(open + 1, close - open - 1);
      const SharedString* value = driveMap_->Lookup(uuid.c_str());
      if (value == nullptr || value->IsEmpty()) return;
      via = " stands for " + Quoted(value->CStr()) + " (the drive map's entry for " + Quoted(uuid) +
            "),";
      text = value->CStr();
    }
    char key[3] = {text.empty() ? '\0' : text[0], text.size() < 2 ? '\0' : text[1], '\0'};
    platform::StrLwr(key);
    if (driveMap_->Lookup(key) != nullptr) return;
    std::string slashed = text;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    const bool drive = text.size() >= 2 && text[1] == ':';
    const std::string subject = std::string(attribute) + " " + Quoted(stored.CStr()) + via;
    AddHere(Severity::kWarning, -1,
            drive ? subject + (via.empty() ? " is" : "") + " on the drive " + Quoted(key) +
                        ", which the drive map does not have: hosts get it untranslated, as " +
                        Quoted(slashed)
                  : subject + (via.empty() ? "" : " which") +
                        " names no drive: no entry of the drive map translates it, and hosts get "
                        "it as " +
                        Quoted(slashed));
  }

  // The warnings on the text id and the logical path of each element built, once the display
  // names are all read: a text id too long for its field, and the first level at which the
  // logical path ("/" + the text id of each level from the top) grows too long for its field.
  void JudgeTextIds() {
    std::vector<std::size_t> lengths(elements_.size());
    std::vector<bool> holds(elements_.size());
    for (const Element& element : elements_) {
      if (element.parent != kNone) holds[element.parent] = true;
    }
    for (std::size_t i = 0; i < elements_.size(); ++i) {
      const Element& element = elements_[i];
      const SharedString* textId = textIds_->Lookup(element.id.c_str());
      const std::size_t own = textId != nullptr ? std::strlen(textId->CStr()) : 0;
      if (own > kTextIdBufferSize - 1) {
        AddOn(element, TooLong("textId", own, kTextIdBufferSize, ""));
      }
      const std::size_t above = element.parent != kNone ? lengths[element.parent] : 0;
      lengths[i] = above + 1 + own;
      if (lengths[i] > kLogicalPathBufferSize - 1 && above <= kLogicalPathBufferSize - 1) {
        AddOn(element, TooLong("logicalPath", lengths[i], kLogicalPathBufferSize, "") +
                           (holds[i] ? ", and so do the elements it holds" : ""));
      }
    }
  }
  void AddOn(const Element& element, std::string message) {
    const std::size_t added =
        Add(Severity::kWarning, element.where.at, element.where.path, std::move(message));
    findings_[added].node = element.node;
  }

  bool HasAttribute(const char* name) const {
    for (const AttributeInfo& attribute : current_.attributes) {
      if (attribute.name == name) return true;
    }
    return false;
  }
  // The name of the attribute of that index, which the text form tells; fallback otherwise.
  std::string AttributeName(int32_t index, const char* fallback) const {
    if (index >= 0 && static_cast<std::size_t>(index) < current_.attributes.size()) {
      return current_.attributes[static_cast<std::size_t>(index)].name;
    }
    return fallback;
  }

  // The place of the node added last: its path in the binary form, from the frames.
  Place Where() const {
    if (text_ != nullptr) return {current_.at, ""};
    // The steps are the open nodes below the document and the node itself; very deep paths are
    // shortened in the middle, so only the steps shown are made.
    constexpr std::size_t kHead = 4;
    constexpr std::size_t kTail = 8;
    const std::size_t steps = frames_.size();  // frames_[1..] and the node
    auto step = [&](std::size_t i) {
      const NodeInfo& node = i < frames_.size() ? frames_[i].node : current_;
      return "/" + Printable(node.name) + "[" + std::to_string(node.place) + "]";
    };
    std::string path;
    if (steps <= kHead + kTail + 1) {
      for (std::size_t i = 1; i <= steps; ++i) path += step(i);
      return {{}, path};
    }
    for (std::size_t i = 1; i <= kHead; ++i) path += step(i);
    path += "/...(" + std::to_string(steps - kHead - kTail) + " levels)...";
    for (std::size_t i = steps - kTail + 1; i <= steps; ++i) path += step(i);
    return {{}, path};
  }

  std::size_t Add(Severity severity, XmlPosition at, std::string place, std::string message) {
    findings_.push_back({severity, at.line, at.column, std::move(place), std::move(message)});
    return findings_.size() - 1;
  }
  // A finding on the node added last, at the attribute of that index when the text tells where.
  std::size_t AddHere(Severity severity, int32_t attribute, std::string message) {
    XmlPosition at = current_.where.at;
    if (attribute >= 0 && static_cast<std::size_t>(attribute) < current_.attributes.size()) {
      at = current_.attributes[static_cast<std::size_t>(attribute)].at;
    }
    const std::size_t added = Add(severity, at, current_.where.path, std::move(message));
    findings_[added].node = current_.index;
    return added;
  }
  // A note on a node that an error keeps from being read, up to kNotesPerCause per cause; the
  // rest are counted in one more note at the first of them.
  void NoteCutShort(const std::string& message, const char* what, const std::string& rest) {
    if (cut_.cause != cause_) cut_ = Cut{cause_, 0, kNone, 0};
    if (cut_.noted < kNotesPerCause) {
      ++cut_.noted;
      current_.cutNote = AddHere(Severity::kNote, -1, message);
      return;
    }
    if (cut_.more == kNone) cut_.more = AddHere(Severity::kNote, -1, "");
    ++cut_.count;
    findings_[cut_.more].message = std::to_string(cut_.count) + " more " +
                                   Singular(what, cut_.count) + " from here on " + rest;
  }
  static std::string Singular(const std::string& what, std::size_t count) {
    if (count != 1) return what;
    return what == "entries" ? "entry" : "element";
  }

  // What the parser's end tells of the text: the syntax error and where to fix it, a byte 0 that
  // ended the reading, text after the last item.
  void FinishText() {
    const std::string& text = *text_;
    const std::string loadsNothing = ": the library loads nothing from this description";
    if (end_.result == XmlParser::kSyntaxError) {
      // A value that runs over lines, or that ends in an equals sign, took the next attribute's
      // opening quote for its closing one.
      if (tagOpen_) {
        for (auto it = attributes_.rbegin(); it != attributes_.rend(); ++it) {
          const bool overLines = it->close.line != it->open.line;
          const bool takesNext = !it->value.empty() && it->value.back() == '=';
          if (!overLines && !takesNext) continue;
          Add(Severity::kError, it->open, "",
              "the value of " + Quoted(it->name) + " that begins here " +
                  (overLines ? "runs on to line " + std::to_string(it->close.line)
                             : "ends in '='") +
                  ", so its closing quote is probably missing (the syntax error follows at " +
                  At(end_.at) + ")" + loadsNothing);
          return;
        }
      }
      const bool atEnd = lines_->Offset(end_.at) >= text.size();
      if (atEnd && frames_.size() > 1) {
        const Frame& innermost = frames_.back();
        const XmlPosition at = firstMismatch_.line != 0 ? firstMismatch_ : innermost.node.at;
        const std::string named =
            firstMismatch_.line != 0 ? firstMismatchName_ : OpenTag(innermost.node);
        Add(Severity::kError, at, "",
            "the " + named + " that begins here is never closed (the file ends at " + At(end_.at) +
                ")" + loadsNothing);
        return;
      }
      // Right after a comment, the cause is most often a greater-than inside it.
      const std::string after =
          commentEnd_.line != 0
              ? " (the comment before it ends at its first '>', at " + At(commentEnd_) + ")"
              : "";
      Add(Severity::kError, end_.at, "",
          "syntax error at " + DescribeBytes(text, lines_->Offset(end_.at)) + after + loadsNothing);
      return;
    }
    if (end_.result == XmlParser::kMemoryExhausted) {
      Add(Severity::kError, end_.at, "",
          "elements nested too deeply for the library's reader" + loadsNothing);
      return;
    }
    if (end_.endedAtZero) {
      Add(Severity::kError, end_.at, "",
          "a NUL byte in a tag ends the reading here: the library ignores the rest of the file");
    }
    if (end_.dropped.line != 0) {
      Add(Severity::kWarning, end_.dropped, "",
          "text after the last element (a comment ends at its first '>'): the library ignores "
          "it");
    }
  }

  const std::string* text_;
  const bool keepNodes_;
  std::vector<CheckedNode> nodeList_;
  std::optional<LineTable> lines_;
  std::vector<Finding> findings_;
  std::vector<Finding> whole_;  // on the file as a whole, which come last
  std::vector<Frame> frames_;   // the document and the open nodes
  NodeInfo current_;            // the node added last
  std::size_t nodes_ = 0;       // the nodes handed over so far
  std::string section_;         // the name of the section the nodes are in
  bool sawRoot_ = false;
  // The tag begun last in the text: where, its attributes so far, and whether it is still open.
  XmlPosition tag_;
  std::vector<AttributeInfo> attributes_;
  bool tagOpen_ = false;
  XmlPosition commentEnd_;     // the end of a comment that no tag followed yet
  XmlPosition firstMismatch_;  // the start tag that the first mismatched end tag closed
  XmlPosition mismatchTag_;    // that end tag
  std::string firstMismatchName_;
  XmlParseEnd end_;
  std::string cause_;  // "at 4:5": the error that cuts the rest of its section short
  // The notes of the cause noted last: how many, and the one that counts the rest.
  struct Cut {
    std::string cause;
    std::size_t noted;
    std::size_t more;
    std::size_t count;
  };
  Cut cut_{"", 0, kNone, 0};
  std::size_t lacking_ = kNone;  // the finding of a node without uuid or type
  Place lackingNode_;
  std::unordered_set<std::string> uuids_;          // "{uuid}" of every node in a root section
  std::unordered_map<std::string, Place> ids_;     // the id of each element built, where first
  std::unordered_map<std::string, Place> nameAt_;  // each display-name key, where given
  StringMap* driveMap_;
  const StringMap* textIds_;
  std::vector<Element> elements_;  // in the order they were built, parents first
  // The elements built of each name under each parent: "PARENT/NAME", where the first is.
  std::unordered_map<std::string, Place> siblingNames_;
  std::vector<std::pair<std::string, Place>> names_;  // the keys in order
};

bool IsStandardInput(const std::string& path) {
  return path == "-";
}

}  // namespace

std::size_t CheckReport::Count(Finding::Severity severity) const {
  return static_cast<std::size_t>(
      std::count_if(findings.begin(), findings.end(),
                    [severity](const Finding& finding) { return finding.severity == severity; }));
}

CheckReport CheckDescription(const std::string& path, bool nodes, const std::string* driveMapPath) {
  CheckReport report;
  std::string bytes;
  if (IsStandardInput(path) ? !ReadStandardInput(&bytes, &report.reason)
                            : !ReadWholeFile(path, path, &bytes, &report.reason)) {
    report.status = CheckReport::Status::kCannotOpen;
    return report;
  }
  // The library reads an empty file as no description at all.
  if (bytes.empty()) {
    report.findings.push_back(
        {Severity::kError, 0, 0, "", "the file is empty: the library loads nothing from it"});
    return report;
  }
  FsTree elements;
  StringMap textIds;
  // The elements are the tree's to delete once the check is done.
  struct Owner {
    FsTree& tree;
    ~Owner() { DestroyElements(tree); }
  } owner{elements};
  // Standard input is of the binary form when it begins with an intact frame, as no text does;
  // the binary reader reads it from a copy, as it reads a file.
  TemporaryCopy copy;
  if (IsStandardInput(path) && HasIntactFirstFrame(bytes) &&
      !copy.Write(bytes, ".kvx", &report.reason)) {
    report.status = CheckReport::Status::kCannotOpen;
    return report;
  }
  const std::string& file = copy.Path().empty() ? path : copy.Path();
  const bool binary =
      !copy.Path().empty() || (!IsStandardInput(path) && XmlDocument::IsBinaryPath(path.c_str()));
  // Bytes of the other form than the name gives, or text behind a byte-order mark: the library
  // loads nothing, or nonsense, and the findings of its reader would not say why.
  const std::string mismatch = IsStandardInput(path) && binary ? "" : FormMismatch(bytes, binary);
  if (!mismatch.empty()) {
    report.findings.push_back({Severity::kError, 0, 0, "", "the file " + mismatch});
    return report;
  }
  // The drive map the listing translates the paths with: the file's, or the built-in table.
  StringMap driveMap;
  if (FillDriveMap(&driveMap, driveMapPath != nullptr ? driveMapPath->c_str() : nullptr) != 0) {
    report.status = CheckReport::Status::kOutOfMemory;
    return report;
  }
  Listener listener(binary ? nullptr : &bytes, nodes, &driveMap, &textIds);
  bool memoryFailed = false;
  if (binary) {
    // The library reads the binary form without verifying it: the first damage comes first, and
    // what follows is what the library makes of the damaged bytes.
    const BinaryDamage damage = FindBinaryDamage(bytes);
    if (damage.found) {
      report.findings.push_back(
          {Severity::kError, 0, 0, "byte " + std::to_string(damage.offset),
           damage.problem + "; the library does not notice, and loads what the bytes say"});
    }
    SectionBuilder sink(&elements, &textIds, &listener);
    const int32_t read = XmlDocument::ReadBinary(file.c_str(), sink);
    if (read == kCannotOpen) {
      report.status = CheckReport::Status::kCannotOpen;
      report.reason = "the library cannot open " + Quoted(path);
      return report;
    }
    memoryFailed = read == kOutOfMemory || sink.MemoryFailed();
  } else if (IsStandardInput(path)) {
    // Standard input is parsed from memory, by the parser and the builders LoadXML uses.
    if (bytes.size() > 0x7FFFFFFF) {
      report.status = CheckReport::Status::kOutOfMemory;
      return report;
    }
    void* block = MemoryAllocate(static_cast<uint32_t>(bytes.size()));
    if (block == nullptr) {
      report.status = CheckReport::Status::kOutOfMemory;
      return report;
    }
    std::memcpy(block, bytes.data(), bytes.size());
    MemoryStream stream(static_cast<uint32_t>(bytes.size()), block);
    SectionBuilder sink(&elements, &textIds, &listener);
    // The listener hears how the parse ended (ParseEnd).
    static_cast<void>(XmlParser::Parse(stream, sink, &listener));
    memoryFailed = sink.MemoryFailed();
  } else {
    // A file is parsed as LoadXML parses it.
    SectionBuilder sink(&elements, &textIds, &listener);
    const int32_t parsed = XmlDocument::ParseText(path.c_str(), sink, &listener);
    if (parsed == kCannotOpen) {
      report.status = CheckReport::Status::kCannotOpen;
      report.reason = "the library cannot open " + Quoted(path);
      return report;
    }
    memoryFailed = parsed == kOutOfMemory || sink.MemoryFailed();
  }
  if (memoryFailed) {
    report.status = CheckReport::Status::kOutOfMemory;
    return report;
  }
  const bool parsed = binary || listener.ParseEnd().result == XmlParser::kAccepted;
  std::vector<Finding> found = listener.Finish(parsed);
  report.findings.insert(report.findings.end(), found.begin(), found.end());
  report.nodes = listener.Nodes();
  return report;
}

namespace {

const char* SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kError:
      return "error";
    case Severity::kWarning:
      return "warning";
    case Severity::kNote:
      return "note";
  }
  return "error";
}

std::string Location(const Finding& finding) {
  if (finding.line != 0) return std::to_string(finding.line) + ":" + std::to_string(finding.column);
  return finding.place;
}

// "1 error, 2 warnings" for the counts that are not 0.
std::string Summary(const CheckReport& report) {
  std::string summary;
  const struct {
    Severity severity;
    const char* one;
    const char* many;
  } kKinds[] = {{Severity::kError, " error", " errors"},
                {Severity::kWarning, " warning", " warnings"},
                {Severity::kNote, " note", " notes"}};
  for (const auto& kind : kKinds) {
    const std::size_t count = report.Count(kind.severity);
    if (count == 0) continue;
    if (!summary.empty()) summary += ", ";
    summary += std::to_string(count) + (count == 1 ? kind.one : kind.many);
  }
  return summary.empty() ? "no problems found" : summary;
}

}  // namespace

int RunCheck(const std::vector<std::string>& paths, bool json, const FileArgument* driveMap) {
  int status = kExitOk;
  if (driveMap != nullptr && !CheckDriveMapFile(*driveMap, &status)) return status;
  JsonWriter writer(std::cout);
  if (json) writer.BeginArray();
  for (const std::string& path : paths) {
    const CheckReport report =
        CheckDescription(path, false, driveMap != nullptr ? &driveMap->path : nullptr);
    const std::string file = IsStandardInput(path) ? "<stdin>" : Printable(path);
    std::string failure;
    if (report.status != CheckReport::Status::kChecked) {
      failure = report.status == CheckReport::Status::kCannotOpen
                    ? report.reason
                    : "out of memory while reading " + Quoted(path);
      Fail(kExitProblem, failure);
      status = kExitProblem;
      if (!json) continue;
    }
    if (!report.findings.empty()) status = kExitProblem;
    if (json) {
      writer.BeginObject();
      writer.Key("file");
      writer.String(IsStandardInput(path) ? "-" : path);
      if (!failure.empty()) {
        writer.Key("failure");
        writer.String(failure);
      }
      // A file that cannot be read is an error of its own, so that a sum of the counts fails.
      writer.Key("errors");
      writer.Number(static_cast<int64_t>(report.Count(Severity::kError)) +
                    (failure.empty() ? 0 : 1));
      writer.Key("warnings");
      writer.Number(static_cast<int64_t>(report.Count(Severity::kWarning)));
      writer.Key("notes");
      writer.Number(static_cast<int64_t>(report.Count(Severity::kNote)));
      writer.Key("findings");
      writer.BeginArray();
      if (!failure.empty()) {
        writer.BeginObject();
        writer.Key("severity");
        writer.String("error");
        writer.Key("message");
        writer.String(failure);
        writer.EndObject();
      }
      for (const Finding& finding : report.findings) {
        writer.BeginObject();
        writer.Key("severity");
        writer.String(SeverityName(finding.severity));
        if (finding.line != 0) {
          writer.Key("line");
          writer.Number(finding.line);
          writer.Key("column");
          writer.Number(finding.column);
        } else if (!finding.place.empty()) {
          writer.Key("place");
          writer.String(finding.place);
        }
        writer.Key("message");
        writer.String(finding.message);
        writer.EndObject();
      }
      writer.EndArray();
      writer.EndObject();
      continue;
    }
    for (const Finding& finding : report.findings) {
      const std::string location = Location(finding);
      std::cout << file << ':' << (location.empty() ? "" : location + ":") << ' '
                << SeverityName(finding.severity) << ": " << finding.message << '\n';
    }
    std::cout << file << ": " << Summary(report) << '\n';
  }
  if (json) {
    writer.EndArray();
    writer.Finish();
  }
  return status;
}

}  // namespace cncfs::tool
