#include "common/DescriptionCheck.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <iterator>  // std::begin
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "BuildObserver.h"
#include "Crt.h"
#include "DriveMap.h"
#include "ElementInfo.h"
#include "FsElement.h"
#include "FsTree.h"
#include "LoadArena.h"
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
#include "common/TextOutput.h"
#include "common/TextTable.h"

namespace cncfs::tool {

namespace {

using Severity = Finding::Severity;
using Kind = Finding::Kind;
using Problem = BuildObserver::Problem;

// After this many nodes cut short by one error, the rest are counted in one more note.
constexpr std::size_t kNotesPerCause = 20;

// No entry: of the node table, the element list.
constexpr uint32_t kNoIndex = static_cast<uint32_t>(-1);

// The text form of a description, read whole only once something needs its bytes: the reader
// reads the file itself, and most descriptions never need more of the check than their first
// bytes.
class DescriptionText {
 public:
  // bytes: the first bytes of the file at path, or all of them when whole.
  DescriptionText(std::string path, std::string bytes, bool whole)
      : path_(std::move(path)), bytes_(std::move(bytes)), whole_(whole) {}
  const std::string& Whole() {
    if (!whole_) {
      whole_ = true;
      bytes_.clear();
      std::string ignored;
      static_cast<void>(ReadWholeFile(path_, path_, &bytes_, &ignored));
    }
    return bytes_;
  }

 private:
  std::string path_;
  std::string bytes_;
  bool whole_;
};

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

}  // namespace

class NodeTexts {
 public:
  // A lasting copy of text.
  std::string_view Keep(std::string_view text) {
    constexpr std::size_t kBlock = 1 << 20;
    if (text.size() > left_) {
      const std::size_t size = std::max(kBlock, text.size());
      blocks_.emplace_back(new char[size]);
      next_ = blocks_.back().get();
      left_ = size;
    }
    char* kept = next_;
    std::memcpy(kept, text.data(), text.size());
    next_ += text.size();
    left_ -= text.size();
    return {kept, text.size()};
  }

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
};

namespace {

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

std::string At(XmlPosition at) {
  return std::to_string(at.line) + ":" + std::to_string(at.column);
}

// The known word that name most likely stands for; empty when none is near enough to be a slip.
std::string Closest(const std::string& name, const std::vector<const char*>& known) {
  return ClosestWord(name, std::vector<std::string>(known.begin(), known.end()));
}

// The names an attribute of an element may have, as the builder reads them.
const std::vector<const char*> kElementAttributes(std::begin(kElementAttributeNames),
                                                  std::end(kElementAttributeNames));

// Listens to the reader and the builders of one description, and turns what they tell into
// findings. The calls about a node come right after its Node call, so the node they are about is
// always the one added last; the text form's places come from the parser just before. Of each
// node it keeps only where it is (and, in the binary form, what its path is made of); of each
// element its place among the others and its id, as the element itself holds it.
class Listener final : public XmlParserObserver, public BuildObserver {
 public:
  // text is the text form, or null for the binary form, whose nodes are named by paths.
  // nodes: whether to keep every node for the report (Nodes).
  // driveMap translates the paths as the library will; textIds is the map the builders fill, read
  // once they are done.
  Listener(DescriptionText* text, bool nodes, StringMap* driveMap, const StringMap* textIds)
      : text_(text), keepNodes_(nodes), driveMap_(driveMap), textIds_(textIds) {
    if (nodes) nodeTexts_ = std::make_shared<NodeTexts>();
    frames_.emplace_back();  // the document, whose children are the sections
    depth_ = 1;
  }

  // --- the parser (text form only)

  void TagStart(XmlPosition at) override {
    EnterPending();
    tag_ = at;
    commentEnd_ = {};
    tagOpen_ = true;
    attributeCount_ = 0;
  }
  void Attribute(const SharedString& name, const SharedString& value, XmlPosition at,
                 XmlPosition open, XmlPosition close) override {
    EnterPending();
    // The strings of the attributes are kept from tag to tag, so that they keep their storage.
    if (attributeCount_ == attributes_.size()) attributes_.emplace_back();
    AttributeInfo& attribute = attributes_[attributeCount_++];
    attribute.name.assign(name.CStr());
    attribute.value.assign(value.CStr());
    attribute.at = at;
    attribute.open = open;
    attribute.close = close;
  }
  void EndTagName(const SharedString& name) override {
    EnterPending();
    tagOpen_ = false;
    if (depth_ < 2) return;
    const NodeInfo& closed = Top().node;
    if (closed.name == name.CStr()) return;
    Finding& finding = Add(Severity::kWarning, Kind::kEndTagMismatch, tag_, "");
    finding.word = name.CStr();
    finding.subject = OpenTag(closed);
    finding.otherLine = closed.at.line;
    finding.otherColumn = closed.at.column;
    if (firstMismatch_.line == 0) {
      mismatchTag_ = tag_;
      firstMismatch_ = closed.at;
      firstMismatchName_ = OpenTag(closed);
    }
  }
  void CommentEnd(XmlPosition at) override {
    EnterPending();
    tagOpen_ = false;
    commentEnd_ = at;
    // A comment ends at its first greater-than: a tag inside it is read as comment text.
    const std::string& text = text_->Whole();
    const LineTable& lines = Lines();
    const std::size_t begin = lines.Offset(tag_) + 4;
    const std::size_t end = lines.Offset(at);
    for (std::size_t i = begin; i + 1 < end; ++i) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (text[i] != '<' || !(IsNameByte(next) || next == '/')) continue;
      Finding& finding = Add(Severity::kError, Kind::kCommentTakesTag, tag_, "");
      finding.otherLine = at.line;
      finding.otherColumn = at.column;
      const XmlPosition tag = lines.Position(i);
      finding.count = static_cast<std::size_t>(tag.line);
      finding.limit = static_cast<std::size_t>(tag.column);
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
    const bool entered = open_.back();
    open_.pop_back();
    if (entered) Leave();
  }
  void End(int32_t) override { EnterPending(); }

  // --- the builders

  void Built(const FsElement& element) override {
    const std::string_view id = element.Id().CStr();
    if (keepNodes_) {
      CheckedNode& node = nodeList_.back();
      node.built = true;
      // An id is most often the uuid in braces, which the node keeps already.
      const std::string_view braced =
          node.uuid.empty() ? std::string_view()
                            : std::string_view(node.uuid.data() - 1, node.uuid.size() + 2);
      node.id = !braced.empty() && braced == id ? braced : nodeTexts_->Keep(id);
    }
    // The element keeps its id until the check is done, so the table may point into it.
    const uint32_t number = Braced(id, true);
    if (uuidPending_ && IsIdOfUuid(id)) {
      uuidPending_ = false;
      braced_[number].uuidInRoot = true;
    }
    const uint32_t first = braced_[number].element;
    if (first == kNoIndex) {
      braced_[number].element = current_.index;
    } else {
      current_.repeatFinding = findings_.size();
      Finding& finding = AddHere(Severity::kWarning, Kind::kRepeatedId, -1);
      finding.word = current_.uuid;
      finding.other = Describe(first);
    }
    // The children of a repeated id are never listed: asking for its children gives the first's.
    const NodeInfo& parent = Top().node;
    if (parent.repeatFinding != kNone) ++findings_[parent.repeatFinding].count;
    current_.element = static_cast<uint32_t>(elements_.size());
    elements_.push_back({parent.element, current_.index, number});
    JudgeRecord(element, id, parent.element);
    if (current_.tokenFinding != kNone && element.GetAccessLevel() == kDefaultAccessLevel) {
      findings_[current_.tokenFinding].flag = true;
    }
  }
  void NameRead(const SharedString& key) override {
    const uint32_t number = Braced(key.CStr(), false);
    BracedText& braced = braced_[number];
    if (braced.name == kNoIndex) braced.name = current_.index;
    names_.push_back({number, current_.index});
    // The text id the map holds for the key: a key once read stays in the map as it is. The key
    // is the map's entry added last, whose value is at hand; any other is looked up.
    const StringMap& map = *textIds_;
    const uint32_t last = map.Count() - 1;
    const SharedString* textId =
        map.Count() != 0 && &map.KeyAt(last) == &key ? &map.ValueAt(last) : map.Lookup(key.CStr());
    braced.textIdLength = textId != nullptr ? std::strlen(textId->CStr()) : 0;
  }
  void Report(Problem problem, int32_t attribute, const char* text, std::size_t length) override {
    const std::string piece = text != nullptr ? std::string(text, length) : std::string();
    if (keepNodes_) {
      if (problem == Problem::kNoUuid || problem == Problem::kNoType ||
          problem == Problem::kUnknownElement) {
        nodeList_.back().error = true;
      } else if (problem == Problem::kCutShort || problem == Problem::kNameNotRead) {
        // The nodes cut short by one error share its text.
        if (cause_ != lastCause_) {
          lastCause_ = cause_;
          lastCauseKept_ = nodeTexts_->Keep(cause_);
        }
        nodeList_.back().cutShort = lastCauseKept_;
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
        if (!uuid && lacking_ != kNone && lackingNode_ == current_.index) {
          findings_[lacking_].other = what;
          return;
        }
        lacking_ = findings_.size();
        lackingNode_ = current_.index;
        Finding& finding = AddHere(Severity::kError, Kind::kLacksUuidOrType, -1);
        finding.subject = Named(current_);
        finding.word = what;
        cause_ = Describe(current_.index);
        return;
      }
      case Problem::kUnknownElement:
        AddHere(Severity::kError, Kind::kUnknownElement, -1).word = current_.name;
        cause_ = Describe(current_.index);
        return;
      case Problem::kRootOnFile:
        AddHere(Severity::kError, Kind::kRootOnFile, -1).subject = Named(current_);
        cause_ = Describe(current_.index);
        return;
      case Problem::kChildrenOfFile:
        current_.childrenFinding = findings_.size();
        AddHere(Severity::kError, Kind::kChildrenOfFile, -1).subject = Named(current_);
        return;
      case Problem::kCutShort:
        NoteCutShort(Kind::kCutShort, Kind::kMoreCutShort);
        return;
      case Problem::kRepeatedName: {
        const std::string key = "{" + current_.name + "}";
        const uint32_t number = bracedTexts_.Find(key);
        const uint32_t first = number != TextTable::kAbsent ? braced_[number].name : kNoIndex;
        cause_ = Describe(current_.index);
        Finding& finding = AddHere(Severity::kError, Kind::kRepeatedName, -1);
        finding.word = key;
        if (first != kNoIndex) finding.other = Describe(first);
        return;
      }
      case Problem::kNameNotRead:
        NoteCutShort(Kind::kNameNotRead, Kind::kMoreNamesNotRead);
        return;
      case Problem::kSectionIgnored:
        AddHere(Severity::kError, Kind::kSectionIgnored, -1).word = current_.name;
        return;
      case Problem::kUnknownAttribute: {
        const bool names = section_ == "VirtualNames";
        const std::string meant =
            Closest(piece, names ? std::vector<const char*>{"textid"} : kElementAttributes);
        Finding& finding = AddHere(Severity::kWarning, Kind::kUnknownAttribute, attribute);
        finding.word = piece;
        if (!names) finding.subject = Named(current_);
        finding.other = meant;
        return;
      }
      case Problem::kRepeatedAttribute:
        AddHere(Severity::kWarning, Kind::kRepeatedAttribute, attribute).word = piece;
        return;
      case Problem::kUnknownToken:
        current_.tokenFinding = findings_.size();
        AddHere(Severity::kWarning, Kind::kUnknownToken, attribute).word = piece;
        return;
      case Problem::kHideValue:
        AddHere(Severity::kWarning, Kind::kHideValue, attribute).word = piece;
        return;
      case Problem::kUnknownType: {
        const std::string meant =
            Closest(piece, {"VIRT", "NCK", "CF", "USB", "PLC", "RS232", "DPX"});
        Finding& finding = AddHere(Severity::kWarning, Kind::kUnknownType, attribute);
        finding.word = piece;
        finding.other = meant;
        return;
      }
      case Problem::kUnknownVariable: {
        current_.variableLeft = true;
        const std::string name = AttributeName(attribute);
        const std::string meant = VariableInOtherCase(piece, name);
        Finding& finding = AddHere(Severity::kWarning, Kind::kUnknownVariable, attribute);
        finding.word = piece;
        finding.subject = name;
        finding.other = meant;
        return;
      }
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
    KeepRootUuid();
    if (parsed) {
      for (const auto& [key, node] : names_) {
        if (braced_[key].uuidInRoot) continue;
        const std::string_view text = bracedTexts_.Text(key);
        // A display name is no node's finding: no element is made of it.
        Finding& finding = Add(Severity::kWarning, Kind::kNameForNoElement, node);
        finding.node = kNoNode;
        finding.word =
            text.size() < 2 ? std::string() : std::string(text.substr(1, text.size() - 2));
      }
      JudgeTextIds();
      if (!sawRoot_) {
        Finding finding;
        finding.kind = Kind::kNoRootSection;
        whole_.push_back(std::move(finding));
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
  std::shared_ptr<const NodeTexts> Texts() { return std::move(nodeTexts_); }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  struct AttributeInfo {
    std::string name;
    std::string value;
    XmlPosition at;
    XmlPosition open;
    XmlPosition close;
  };
  // A node of the binary form as its path names it: its parent, its name and its place among
  // the siblings of its name.
  struct NodeRecord {
    uint32_t parent;  // kNoIndex for a section
    uint32_t name;    // in nodeNames_
    uint32_t place;   // from 1
  };
  // The node added last, or one open, as messages need it.
  struct NodeInfo {
    std::string name;
    std::string uuid;
    XmlPosition at;
    uint32_t index = kNoIndex;            // among all nodes handed over
    uint32_t element = kNoIndex;          // its entry in elements_, when built
    std::size_t cutNote = kNone;          // its note as a node cut short
    std::size_t tokenFinding = kNone;     // its warning on an unknown attr token
    std::size_t childrenFinding = kNone;  // its error as a file with children
    std::size_t repeatFinding = kNone;    // its warning on a repeated id
    bool variableLeft = false;            // a path of it keeps a variable, as warned

    // As a new node, keeping the strings' storage.
    void Reset() {
      name.clear();
      uuid.clear();
      at = {};
      index = kNoIndex;
      element = kNoIndex;
      cutNote = kNone;
      tokenFinding = kNone;
      childrenFinding = kNone;
      repeatFinding = kNone;
      variableLeft = false;
    }
  };
  // An element built, as the judging of its record once the text ids are known needs it.
  struct Element {
    uint32_t parent;  // in elements_; kNoIndex for a top-level element
    uint32_t node;
    uint32_t id;  // in bracedTexts_
  };
  // A node open, whose children are being handed over.
  struct Frame {
    NodeInfo node;
    // The binary form's children of each name so far: the name's number, the count; in a map
    // once the names are many, as those of display-name entries are.
    std::vector<std::pair<uint32_t, uint32_t>> places;
    std::unordered_map<uint32_t, uint32_t> manyPlaces;
    uint32_t before = 0;  // the nodes handed over before its children
    // The names of the elements built of its children, and the node of the first of each name.
    TextTable siblings;
    std::vector<uint32_t> siblingFirst;

    // The place of one more child of the name of that number among those of its name, from 1.
    uint32_t Place(uint32_t name) {
      constexpr std::size_t kFewNames = 16;
      if (places.size() < kFewNames) {
        for (auto& [known, count] : places) {
          if (known == name) return ++count;
        }
        places.emplace_back(name, 1);
        if (places.size() < kFewNames) return 1;
        for (const auto& [known, count] : places) manyPlaces.emplace(known, count);
        return 1;
      }
      return ++manyPlaces[name];
    }
  };

  Frame& Top() { return frames_[depth_ - 1]; }
  const Frame& Top() const { return frames_[depth_ - 1]; }

  const LineTable& Lines() {
    if (!lines_) lines_.emplace(text_->Whole());
    return *lines_;
  }

  // The number of an element's id, a display-name key or a "{uuid}", with what is known of it.
  uint32_t Braced(std::string_view text, bool view) {
    const auto [number, added] = bracedTexts_.Add(text, view);
    if (added) braced_.emplace_back();
    return number;
  }

  // A node opened: the node open innermost, which holds it, is entered now if it was not yet
  // (a record's content shows only as a node opens inside it). The builders follow the nesting
  // the same way, so the calls about a node that come next are about this one.
  bool Opened(const SharedString& name, const SharedString& uuid, const NodePlace& place) {
    pendingEnter_ = false;
    if (!open_.empty() && !open_.back()) EnterInnermost();
    Node(name, uuid, place.depth);
    open_.push_back(false);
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
    open_.back() = true;
  }
  void Node(const SharedString& name, const SharedString& uuid, uint32_t level) {
    tagOpen_ = false;
    KeepRootUuid();
    Frame& parent = Top();
    current_.Reset();
    current_.name.assign(name.CStr());
    current_.uuid.assign(uuid.CStr());
    current_.index = nodeCount_++;
    if (text_ != nullptr) {
      current_.at = tag_;
      positions_.push_back(tag_);
    } else {
      NodeRecord record{parent.node.index, 0, 0};
      // Only the paths of the binary form need the names and places.
      record.name = nodeNames_.Add(current_.name).first;
      record.place = parent.Place(record.name);
      records_.push_back(record);
    }
    // The attributes gathered since the tag began are the node's (HasAttribute, AddHere).
    if (keepNodes_) {
      CheckedNode node;
      node.parent = parent.node.index == kNoIndex ? kNoNode : parent.node.index;
      node.name = KeepName(current_.name);
      if (!current_.uuid.empty()) {
        // Kept in braces, which the id of an element built of it then shares (Built).
        nodeText_.assign("{").append(current_.uuid).append("}");
        const std::string_view braced = nodeTexts_->Keep(nodeText_);
        node.uuid = braced.substr(1, braced.size() - 2);
      }
      node.line = current_.at.line;
      node.column = current_.at.column;
      if (text_ == nullptr) node.place = nodeTexts_->Keep(PathOf(current_.index));
      nodeList_.push_back(node);
    }
    if (level == 0) {
      section_ = current_.name;
      inRootSection_ = current_.name == "root";
      sawRoot_ = sawRoot_ || inRootSection_;
      cause_.clear();
    }
    uuidPending_ = level != 0 && inRootSection_ && !current_.uuid.empty();
  }
  // The uuid of the node added last, in a root section, as the display names are judged by: an
  // element built of it has the id "{uuid}", which the table of ids holds already; the uuid of
  // any other is kept with the keys.
  void KeepRootUuid() {
    if (!uuidPending_) return;
    uuidPending_ = false;
    keyText_.assign("{").append(current_.uuid).append("}");
    braced_[Braced(keyText_, false)].uuidInRoot = true;
  }
  bool IsIdOfUuid(std::string_view id) const {
    return id.size() == current_.uuid.size() + 2 && id.front() == '{' && id.back() == '}' &&
           id.substr(1, current_.uuid.size()) == current_.uuid;
  }
  // A node's name as the report keeps it: the names most nodes have are not copied.
  std::string_view KeepName(const std::string& name) {
    static constexpr std::string_view kCommon[] = {"dir", "file", "container", "root",
                                                   "VirtualNames"};
    for (const std::string_view common : kCommon) {
      if (name == common) return common;
    }
    return nodeTexts_->Keep(name);
  }
  // The node added last holds the nodes that follow, up to the matching Leave.
  void Enter() {
    // The frames are kept from node to node, so that their strings keep their storage.
    if (depth_ == frames_.size()) frames_.emplace_back();
    Frame& frame = frames_[depth_++];
    frame.node = current_;
    frame.places.clear();
    frame.manyPlaces.clear();
    frame.before = nodeCount_;
    frame.siblings.Clear();
    frame.siblingFirst.clear();
    // A node with children: a note that it is not built covers all it holds.
    if (current_.cutNote != kNone) findings_[current_.cutNote].flag = true;
  }
  void Leave() {
    if (depth_ < 2) return;
    const Frame& left = Top();
    if (left.node.childrenFinding != kNone) {
      Finding& finding = findings_[left.node.childrenFinding];
      finding.count = nodeCount_ - left.before;
      finding.flag = true;
    }
    --depth_;
  }

  // A node opened and not closed yet, and whether the nodes it holds have begun.
  std::vector<bool> open_;
  bool pendingEnter_ = false;  // the node opened last is a start tag not entered yet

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
  std::string Describe(uint32_t node) const {
    return text_ != nullptr ? "at " + At(positions_[node]) : "in " + PathOf(node);
  }

  // The path of a node in the binary form, "/root[1]/dir[2]": the steps from its section down to
  // it. Very deep paths are shortened in the middle, so only the steps shown are made.
  std::string PathOf(uint32_t node) const {
    constexpr std::size_t kHead = 4;
    constexpr std::size_t kTail = 8;
    std::vector<uint32_t> chain;  // the node, its parent, … up to its section
    for (uint32_t n = node; n != kNoIndex; n = records_[n].parent) chain.push_back(n);
    const std::size_t steps = chain.size();
    auto step = [&](std::size_t i) {  // from 1, the section's step first
      const NodeRecord& record = records_[chain[steps - i]];
      return "/" + Printable(std::string(nodeNames_.Text(record.name))) + "[" +
             std::to_string(record.place) + "]";
    };
    std::string path;
    if (steps <= kHead + kTail + 1) {
      for (std::size_t i = 1; i <= steps; ++i) path += step(i);
      return path;
    }
    for (std::size_t i = 1; i <= kHead; ++i) path += step(i);
    path += "/...(" + std::to_string(steps - kHead - kTail) + " levels)...";
    for (std::size_t i = steps - kTail + 1; i <= steps; ++i) path += step(i);
    return path;
  }

  // The variable the attribute would expand when written in capitals, as every variable is;
  // empty when it is in capitals or would stay as it is. The attribute's name is empty when the
  // form does not tell it, and then any path attribute counts.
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
        return capitals;
      }
    }
    return "";
  }

  void TooLong(Kind kind, std::size_t length, uint32_t size) {
    Finding& finding = AddHere(Severity::kWarning, kind, -1);
    finding.count = length;
    finding.limit = size;
  }

  // The warnings on the record of the element just built, as the listing will fill it: a path
  // that no drive of the map translates, a text too long for its field, and a name that a
  // sibling has already.
  void JudgeRecord(const FsElement& element, std::string_view id, uint32_t parent) {
    if (id.size() > kIdBufferSize - 1) TooLong(Kind::kIdTooLong, id.size(), kIdBufferSize);
    if (!element.HasPath(kPathSlot) && !element.HasPath(kSpecialPathSlot)) return;
    // The path and the name as the listing makes them: the special path's, else the path's; the
    // name after the last slash, that of the output path (untranslated) when there is one.
    path_.clear();
    name_.clear();
    const auto translate = [&](int slot, bool wholeAsName) {
      const SharedString stored = element.GetPath(slot);
      JudgeDrive(element.Id(), stored, slot == kPathSlot ? "path" : "special_path");
      char buffer[1024];
      SpilledText spill;
      const char* text =
          TranslatePathText(driveMap_, element.Id(), stored, buffer, sizeof(buffer), &spill);
      if (text == nullptr) return;
      path_.assign(text);
      const char* slash = std::strrchr(text, '/');
      if (slash != nullptr || wholeAsName) name_.assign(slash != nullptr ? slash + 1 : text);
    };
    if (element.HasPath(kPathSlot)) translate(kPathSlot, false);
    if (element.HasPath(kOutputPathSlot)) {
      const SharedString output = element.GetPath(kOutputPathSlot);
      const char* slash = std::strrchr(output.CStr(), '/');
      name_.assign(slash != nullptr ? slash + 1 : output.CStr());
    }
    if (element.HasPath(kSpecialPathSlot)) translate(kSpecialPathSlot, true);
    if (path_.size() > kPathBufferSize - 1) {
      TooLong(Kind::kPathTooLong, path_.size(), kPathBufferSize);
    }
    if (name_.size() > kNameBufferSize - 1) {
      TooLong(Kind::kNameTooLong, name_.size(), kNameBufferSize);
    }
    if (name_.empty()) return;
    // The siblings of an element are all built while it is open innermost, so its frame holds
    // their names; the top-level elements of every section count as siblings.
    Frame& holder = Top();
    TextTable& names = parent == kNoIndex ? topSiblings_ : holder.siblings;
    std::vector<uint32_t>& first = parent == kNoIndex ? topSiblingFirst_ : holder.siblingFirst;
    const auto [number, added] = names.Add(name_);
    if (added) {
      first.push_back(current_.index);
      return;
    }
    Finding& finding = AddHere(Severity::kWarning, Kind::kSiblingName, -1);
    finding.word = name_;
    finding.other = Describe(first[number]);
  }

  // A warning on a stored path (after its variables) that no entry of the drive map translates:
  // its drive is not in the map, or it has none. A "$ICO" or "$LNG" path is judged by the map's
  // value for the element's uuid, which stands in for it; not at all when the map has none.
  void JudgeDrive(const SharedString& id, const SharedString& stored, const char* attribute) {
    std::string_view text = stored.CStr();
    // A path that begins with a variable left as written is warned of as such.
    if (current_.variableLeft && !text.empty() && text[0] == '$') return;
    std::string value;
    std::string uuid;
    if (text.rfind("$ICO", 0) == 0 || text.rfind("$LNG", 0) == 0) {
      // The uuid as the translation takes it: between the id's first "{" and the next "}".
      const std::string_view whole = id.CStr();
      const std::size_t open = whole.find('{');
      const std::size_t close = open == std::string::npos ? open : whole.find('}', open + 1);
      if (close != std::string::npos) uuid = std::string(whole.substr(open + 1, close - open - 1));
      const SharedString* entry = driveMap_->Lookup(uuid.c_str());
      if (entry == nullptr || entry->IsEmpty()) return;
      value = entry->CStr();
      text = value;
    }
    char key[3] = {text.empty() ? '\0' : text[0], text.size() < 2 ? '\0' : text[1], '\0'};
    platform::StrLwr(key);
    if (driveMap_->Lookup(key) != nullptr) return;
    const bool drive = text.size() >= 2 && text[1] == ':';
    Finding& finding =
        AddHere(Severity::kWarning, drive ? Kind::kDriveNotInMap : Kind::kNoDrive, -1);
    finding.subject = attribute;
    finding.word = stored.CStr();
    finding.other = std::move(value);
    if (!finding.other.empty()) finding.extra = std::move(uuid);
  }

  // The warnings on the text id and the logical path of each element built, once the display
  // names are all read: a text id too long for its field, and the first level at which the
  // logical path ("/" + the text id of each level from the top) grows too long for its field.
  void JudgeTextIds() {
    std::vector<std::size_t> lengths(elements_.size());
    std::vector<bool> holds(elements_.size());
    for (const Element& element : elements_) {
      if (element.parent != kNoIndex) holds[element.parent] = true;
    }
    for (std::size_t i = 0; i < elements_.size(); ++i) {
      const Element& element = elements_[i];
      const std::size_t own = braced_[element.id].textIdLength;
      if (own > kTextIdBufferSize - 1) {
        Finding& finding = AddOn(element, Kind::kTextIdTooLong);
        finding.count = own;
        finding.limit = kTextIdBufferSize;
      }
      const std::size_t above = element.parent != kNoIndex ? lengths[element.parent] : 0;
      lengths[i] = above + 1 + own;
      if (lengths[i] > kLogicalPathBufferSize - 1 && above <= kLogicalPathBufferSize - 1) {
        Finding& finding = AddOn(element, Kind::kLogicalPathTooLong);
        finding.count = lengths[i];
        finding.limit = kLogicalPathBufferSize;
        finding.flag = holds[i];
      }
    }
  }
  Finding& AddOn(const Element& element, Kind kind) {
    return Add(Severity::kWarning, kind, element.node);
  }

  bool HasAttribute(const char* name) const {
    for (std::size_t i = 0; i < attributeCount_; ++i) {
      if (attributes_[i].name == name) return true;
    }
    return false;
  }
  // The name of the attribute of that index, which the text form tells; empty otherwise.
  std::string AttributeName(int32_t index) const {
    if (index >= 0 && static_cast<std::size_t>(index) < attributeCount_) {
      return attributes_[static_cast<std::size_t>(index)].name;
    }
    return "";
  }

  Finding& Add(Severity severity, Kind kind, XmlPosition at, std::string place) {
    findings_.emplace_back();
    Finding& finding = findings_.back();
    finding.severity = severity;
    finding.kind = kind;
    finding.line = at.line;
    finding.column = at.column;
    finding.place = std::move(place);
    return finding;
  }
  // A finding on a node, at its place.
  Finding& Add(Severity severity, Kind kind, uint32_t node) {
    Finding& finding = text_ != nullptr ? Add(severity, kind, positions_[node], "")
                                        : Add(severity, kind, XmlPosition{}, PathOf(node));
    finding.node = node;
    return finding;
  }
  // A finding on the node added last, at the attribute of that index when the text tells where.
  Finding& AddHere(Severity severity, Kind kind, int32_t attribute) {
    Finding& finding = Add(severity, kind, current_.index);
    if (attribute >= 0 && static_cast<std::size_t>(attribute) < attributeCount_) {
      const XmlPosition at = attributes_[static_cast<std::size_t>(attribute)].at;
      finding.line = at.line;
      finding.column = at.column;
    }
    return finding;
  }
  // A note on a node that an error keeps from being read, up to kNotesPerCause per cause; the
  // rest are counted in one more note at the first of them.
  void NoteCutShort(Kind kind, Kind more) {
    if (cut_.cause != cause_) cut_ = Cut{cause_, 0, kNone};
    if (cut_.noted < kNotesPerCause) {
      ++cut_.noted;
      current_.cutNote = kind == Kind::kCutShort ? findings_.size() : kNone;
      Finding& finding = AddHere(Severity::kNote, kind, -1);
      if (kind == Kind::kCutShort) {
        finding.subject = Named(current_);
      } else {
        finding.word = current_.name;
      }
      finding.other = cause_;
      return;
    }
    if (cut_.more == kNone) {
      cut_.more = findings_.size();
      AddHere(Severity::kNote, more, -1).other = cause_;
    }
    ++findings_[cut_.more].count;
  }

  // What the parser's end tells of the text: the syntax error and where to fix it, a byte 0 that
  // ended the reading, text after the last item.
  void FinishText() {
    if (end_.result == XmlParser::kSyntaxError) {
      // A value that runs over lines, or that ends in an equals sign, took the next attribute's
      // opening quote for its closing one.
      if (tagOpen_) {
        for (std::size_t i = attributeCount_; i-- > 0;) {
          const AttributeInfo& attribute = attributes_[i];
          const bool overLines = attribute.close.line != attribute.open.line;
          const bool takesNext = !attribute.value.empty() && attribute.value.back() == '=';
          if (!overLines && !takesNext) continue;
          Finding& finding = Add(Severity::kError, Kind::kQuoteMissing, attribute.open, "");
          finding.word = attribute.name;
          finding.count = overLines ? static_cast<std::size_t>(attribute.close.line) : 0;
          finding.otherLine = end_.at.line;
          finding.otherColumn = end_.at.column;
          return;
        }
      }
      const std::string& text = text_->Whole();
      const bool atEnd = Lines().Offset(end_.at) >= text.size();
      if (atEnd && depth_ > 1) {
        const NodeInfo& innermost = Top().node;
        const XmlPosition at = firstMismatch_.line != 0 ? firstMismatch_ : innermost.at;
        Finding& finding = Add(Severity::kError, Kind::kNeverClosed, at, "");
        finding.subject = firstMismatch_.line != 0 ? firstMismatchName_ : OpenTag(innermost);
        finding.otherLine = end_.at.line;
        finding.otherColumn = end_.at.column;
        return;
      }
      // Right after a comment, the cause is most often a greater-than inside it.
      Finding& finding = Add(Severity::kError, Kind::kSyntaxError, end_.at, "");
      finding.word = DescribeBytes(text, Lines().Offset(end_.at));
      finding.otherLine = commentEnd_.line;
      finding.otherColumn = commentEnd_.column;
      return;
    }
    if (end_.result == XmlParser::kMemoryExhausted) {
      Add(Severity::kError, Kind::kTooDeep, end_.at, "");
      return;
    }
    if (end_.endedAtZero) Add(Severity::kError, Kind::kNulByteEnds, end_.at, "");
    if (end_.dropped.line != 0) Add(Severity::kWarning, Kind::kTextAfterLast, end_.dropped, "");
  }

  DescriptionText* text_;
  const bool keepNodes_;
  std::vector<CheckedNode> nodeList_;
  std::shared_ptr<NodeTexts> nodeTexts_;
  std::string nodeText_;
  std::string lastCause_;  // the cause kept last for the nodes, and its kept text
  std::string_view lastCauseKept_;
  std::optional<LineTable> lines_;
  std::vector<Finding> findings_;
  std::vector<Finding> whole_;  // on the file as a whole, which come last
  std::vector<Frame> frames_;   // the document and the open nodes, from 0 to depth_
  std::size_t depth_ = 0;
  NodeInfo current_;  // the node added last
  // Every node handed over, as the findings on it and on others name it: where its start tag is
  // in the text form, what its path is made of in the binary form.
  uint32_t nodeCount_ = 0;
  std::vector<XmlPosition> positions_;
  std::vector<NodeRecord> records_;
  TextTable nodeNames_;  // the binary form's node names
  std::string section_;  // the name of the section the nodes are in
  bool inRootSection_ = false;
  bool sawRoot_ = false;
  // The tag begun last in the text: where, its attributes so far, and whether it is still open.
  XmlPosition tag_;
  std::vector<AttributeInfo> attributes_;  // the first attributeCount_ are the tag's
  std::size_t attributeCount_ = 0;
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
  };
  Cut cut_{"", 0, kNone};
  std::size_t lacking_ = kNone;  // the finding of a node without uuid or type
  uint32_t lackingNode_ = kNoIndex;
  // The texts in braces, in one table since they name one another: the ids of the elements
  // built (as views into the elements), the display-name keys, and the "{uuid}" of the nodes in a
  // root section that are no element's id (KeepRootUuid).
  struct BracedText {
    uint32_t element = kNoIndex;  // the node of the first element of this id
    uint32_t name = kNoIndex;     // the node that gives this display-name key first
    uint32_t textIdLength = 0;    // of the display name's text id, when it is a key
    bool uuidInRoot = false;      // a node of a root section has the uuid in the braces
  };
  TextTable bracedTexts_;
  std::vector<BracedText> braced_;
  std::string keyText_;
  std::vector<std::pair<uint32_t, uint32_t>> names_;  // the keys in order, and their nodes
  bool uuidPending_ = false;  // the node added last has a uuid that KeepRootUuid may keep
  StringMap* driveMap_;
  const StringMap* textIds_;
  std::vector<Element> elements_;  // in the order they were built, parents first
  // The names of the top-level elements, and the node of the first of each.
  TextTable topSiblings_;
  std::vector<uint32_t> topSiblingFirst_;
  std::string path_;  // the translated path and the name of the element judged last
  std::string name_;
};

bool IsStandardInput(const std::string& path) {
  return path == "-";
}

// The finding that stands alone on the file: an error on the file as a whole, or at a byte.
Finding OnFile(Kind kind, std::string word, std::string place = "") {
  Finding finding;
  finding.kind = kind;
  finding.word = std::move(word);
  finding.place = std::move(place);
  return finding;
}

}  // namespace

std::size_t CheckReport::Count(Finding::Severity severity) const {
  return static_cast<std::size_t>(
      std::count_if(findings.begin(), findings.end(),
                    [severity](const Finding& finding) { return finding.severity == severity; }));
}

CheckReport CheckDescription(const std::string& path, bool nodes, const std::string* driveMapPath) {
  CheckReport report;
  // A text file is read by the library itself: the check reads only the bytes that tell its form,
  // and the rest when a finding needs them.
  const bool textFile = !IsStandardInput(path) && !XmlDocument::IsBinaryPath(path.c_str());
  constexpr std::size_t kFormBytes = 8;
  std::string bytes;
  if (IsStandardInput(path)
          ? !ReadStandardInput(&bytes, &report.reason)
          : !ReadWholeFile(path, path, &bytes, &report.reason,
                           textFile ? kFormBytes : static_cast<std::size_t>(-1))) {
    report.status = CheckReport::Status::kCannotOpen;
    return report;
  }
  // The library reads an empty file as no description at all.
  if (bytes.empty()) {
    report.findings.push_back(OnFile(Kind::kEmptyFile, ""));
    return report;
  }
  // The model is built as LoadXML builds it, in an arena of the check's own: its elements and
  // strings go all together when the check is done, after everything that may refer to them.
  LoadArena arena;
  FsTree elements;
  static_cast<void>(elements.UseArena(&arena));  // an empty tree always takes one
  StringMap textIds;
  textIds.UseArena(&arena);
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
  const bool binary = !copy.Path().empty() || (!IsStandardInput(path) && !textFile);
  // Bytes of the other form than the name gives, or text behind a byte-order mark: the library
  // loads nothing, or nonsense, and the findings of its reader would not say why.
  const std::string mismatch = IsStandardInput(path) && binary ? "" : FormMismatch(bytes, binary);
  if (!mismatch.empty()) {
    report.findings.push_back(OnFile(Kind::kFormMismatch, mismatch));
    return report;
  }
  // The drive map the listing translates the paths with: the file's, or the built-in table.
  StringMap driveMap;
  if (FillDriveMap(&driveMap, driveMapPath != nullptr ? driveMapPath->c_str() : nullptr) != 0) {
    report.status = CheckReport::Status::kOutOfMemory;
    return report;
  }
  std::optional<DescriptionText> text;
  if (!binary) text.emplace(path, std::move(bytes), !textFile);
  Listener listener(text ? &*text : nullptr, nodes, &driveMap, &textIds);
  bool memoryFailed = false;
  const LoadArena::Scope scope(&arena);
  if (binary) {
    // The library reads the binary form without verifying it: the first damage comes first, and
    // what follows is what the library makes of the damaged bytes.
    const BinaryDamage damage = FindBinaryDamage(bytes);
    if (damage.found) {
      report.findings.push_back(
          OnFile(Kind::kBinaryDamage, damage.problem, "byte " + std::to_string(damage.offset)));
    }
    // The reader reads the file itself.
    std::string().swap(bytes);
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
    const std::string& whole = text->Whole();
    if (whole.size() > 0x7FFFFFFF) {
      report.status = CheckReport::Status::kOutOfMemory;
      return report;
    }
    void* block = MemoryAllocate(static_cast<uint32_t>(whole.size()));
    if (block == nullptr) {
      report.status = CheckReport::Status::kOutOfMemory;
      return report;
    }
    std::memcpy(block, whole.data(), whole.size());
    MemoryStream stream(static_cast<uint32_t>(whole.size()), block);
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
  report.findings.insert(report.findings.end(), std::make_move_iterator(found.begin()),
                         std::make_move_iterator(found.end()));
  report.nodes = listener.Nodes();
  report.nodeTexts = listener.Texts();
  return report;
}

}  // namespace cncfs::tool
