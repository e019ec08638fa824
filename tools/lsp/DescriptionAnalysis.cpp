/*
 * Turns one version of a description's text into the analysis an editor reads: diagnostics with
 * byte ranges, suggested edits, and for each node its uuid, access levels or reason for being
 * listed nowhere. Analyze hands the text to AnalyzeText, which scans it for a top-level section,
 * then under a process-wide mutex checks a temporary copy, loads the library and asks it at each
 * level. With the mutex released, line and column positions from the report become byte offsets,
 * through which nodes and findings are matched to the outline of the text. The remaining methods
 * only read the finished analysis, and rely on its nodes being in text order and its uuid index
 * being built.
 */
#include "lsp/DescriptionAnalysis.h"

#include <algorithm>
#include <cctype>
#include <functional>
#if defined(__GLIBC__)
#  include <malloc.h>
#endif
#include <mutex>
#include <new>

#include "DriveMap.h"
#include "PathVariables.h"
#include "SharedString.h"
#include "StringMap.h"
#include "common/FindingWriter.h"
#include "common/InputFile.h"
#include "common/TextOutput.h"
#include "lsp/DescriptionOutline.h"

namespace cncfs::tool::lsp {

namespace {

using Kind = Finding::Kind;

// The library's state, and the reader's and builders' own, are process-wide: one user at a time.
std::mutex& LibraryMutex() {
  // A local static is constructed on the first call, and the language makes that construction
  // happen once even when several threads arrive together.
  static std::mutex mutex;
  return mutex;
}

bool Cancelled(const std::atomic<bool>* cancelled) {
  // A null flag means the caller never cancels.
  return cancelled != nullptr && cancelled->load();
}

// The path variables there are, each of which the library may expand in a path attribute.
constexpr const char* kVariables[] = {"$CYCOEMDATA$", "$HMIOEMDATA$",    "$HMIUSERDATA$",
                                      "$TMP$",        "$HMIOEMARCHIVE$", "$HMIUSERARCHIVE$",
                                      "$HMIVELTRAN$"};

// Where each line of a text begins, lines ending at line feeds as the reader counts them.
class LineStarts {
 public:
  explicit LineStarts(const std::string& text) {
    starts_.push_back(0);
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
      starts_.push_back(at + 1);
    }
    size_ = text.size();
  }
  // The offset of a line and column from 1 (bytes); the text's end past it.
  std::size_t Offset(int32_t line, int32_t column) const {
    // Findings count from 1, so 0 or a negative number is no position; the check also keeps the
    // subtraction of 1 below from wrapping around.
    if (line < 1 || column < 1 || static_cast<std::size_t>(line) > starts_.size()) return size_;
    return std::min(
        size_, starts_[static_cast<std::size_t>(line) - 1] + static_cast<std::size_t>(column) - 1);
  }

 private:
  std::vector<std::size_t> starts_;
  std::size_t size_ = 0;
};

bool IsNameByte(char c) {
  // isalnum is defined only for values of an unsigned char (and EOF), so a byte from 0x80 up must
  // not reach it as a negative char.
  const auto b = static_cast<unsigned char>(c);
  return std::isalnum(b) != 0 || c == '_' || c == '-' || c == '$' || c == '.' || c == ':';
}

// The range of the occurrence-th piece of value equal to word, the pieces split at '|' (tokens)
// or found anywhere (variables); the whole value when there is none.
ByteRange PieceOf(const DescriptionOutline::Attribute& attribute, std::string_view text,
                  const std::string& word, bool tokens, std::size_t occurrence) {
  // Matches are found at offsets within this view, so valueBegin is added back to each range
  // before it is returned.
  const std::string_view value =
      text.substr(attribute.valueBegin, attribute.valueEnd - attribute.valueBegin);
  std::size_t seen = 0;
  ByteRange first{attribute.valueBegin, attribute.valueEnd};
  bool any = false;
  if (tokens) {
    std::size_t begin = 0;
    // The bound includes value.size() so that the empty piece after a trailing '|' is looked at
    // too. With "a|b|a", the word "a" and occurrence 1, the pieces begin at 0, 2 and 4, and the
    // result covers bytes 4 to 5 of the value.
    while (begin <= value.size()) {
      std::size_t end = value.find('|', begin);
      if (end == std::string_view::npos) end = value.size();
      if (value.substr(begin, end - begin) == word) {
        const ByteRange range{attribute.valueBegin + begin, attribute.valueBegin + end};
        if (!any) first = range;
        any = true;
        if (seen++ == occurrence) return range;
      }
      begin = end + 1;
    }
    // Reached when the word occurs fewer times than asked: the first match stands in for it, or
    // the whole value when there was none.
    return first;
  }
  // An empty word would be found at every offset, giving ranges of no length.
  if (word.empty()) return first;
  for (std::size_t at = value.find(word); at != std::string_view::npos;
       at = value.find(word, at + 1)) {
    const ByteRange range{attribute.valueBegin + at, attribute.valueBegin + at + word.size()};
    if (!any) first = range;
    any = true;
    if (seen++ == occurrence) return range;
  }
  return first;
}

// The range a finding concerns in the text, and the fix it suggests, when it does.
struct Placed {
  ByteRange range;
  std::optional<DescriptionAnalysis::Fix> fix;
};

// Places the findings of one report, one at a time and in the report's order: seen_ carries over
// from call to call, and decides which of several equal pieces a finding gets. The text and the
// outline are held by reference and must outlive the placer.
class FindingPlacer {
 public:
  FindingPlacer(const std::string& text, const DescriptionOutline& outline)
      : text_(text), outline_(outline), lines_(text) {}

  Placed Place(const Finding& finding, std::size_t index) {
    Placed placed;
    if (finding.line == 0) return placed;  // the file as a whole
    const std::size_t at = lines_.Offset(finding.line, finding.column);
    // An empty range at the reported position, kept only if nothing below finds something better.
    placed.range = {at, at};
    // The position tells what the finding is about: the '<' of an element, the first byte of an
    // attribute's name, or neither. The element is tried first, as its lookup needs no walk
    // through attributes.
    const uint32_t starting = outline_.StartingAt(at);
    if (starting != DescriptionOutline::kNone) {
      PlaceOnElement(finding, index, outline_.Elements()[starting], &placed);
      return placed;
    }
    const uint32_t tag = outline_.TagAt(at);
    if (tag != DescriptionOutline::kNone) {
      const DescriptionOutline::Element& element = outline_.Elements()[tag];
      for (uint32_t i = 0; i < element.attributeCount; ++i) {
        const DescriptionOutline::Attribute& attribute = *outline_.AttributeOf(element, i);
        if (attribute.nameBegin != at) continue;
        PlaceOnAttribute(finding, index, attribute, &placed);
        return placed;
      }
    }
    // Elsewhere: the word there, or the byte, on its line.
    std::size_t end = at;
    while (end < text_.size() && IsNameByte(text_[end])) ++end;
    // No name byte stands here, so a single character is marked. At a line end or the text's end
    // the range stays empty rather than reaching into the next line.
    if (end == at && at < text_.size() && text_[at] != '\n' && text_[at] != '\r') {
      end = at + 1;
      // The whole of a character of several bytes.
      while (end < text_.size() && (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80) ++end;
    }
    placed.range = {at, end};
    return placed;
  }

 private:
  void PlaceOnElement(const Finding& finding, std::size_t index,
                      const DescriptionOutline::Element& element, Placed* placed) {
    // The default, which stays when the kind has no case below or the attribute it looks for is
    // not there.
    placed->range = element.Marker();
    const auto attribute = [&](const char* name) { return outline_.Find(element, name); };
    // Narrows the range to an attribute's value. An empty or missing value has no bytes to mark,
    // so the whole attribute is taken; a null attribute leaves the element's marker.
    const auto value = [&](const DescriptionOutline::Attribute* found) {
      if (found == nullptr) return;
      placed->range =
          found->hasValue && found->valueEnd > found->valueBegin ? found->Value() : found->Whole();
    };
    switch (finding.kind) {
      case Kind::kRepeatedId:
      case Kind::kIdTooLong:
        value(attribute("uuid"));
        break;
      case Kind::kLacksUuidOrType:
        // An empty one is there to mark; a missing one is marked by the element.
        if (finding.word.rfind("an empty ", 0) == 0) {
          // The prefix "an empty " is 9 bytes long, so "an empty uuid" leaves "uuid", the name of
          // the attribute to look up.
          const auto* found = attribute(finding.word.substr(9).c_str());
          if (found != nullptr) placed->range = found->Whole();
        }
        break;
      case Kind::kDriveNotInMap:
      case Kind::kNoDrive:
        // For these kinds the finding's subject is used as the name of the attribute that holds
        // the path.
        value(attribute(finding.subject.c_str()));
        break;
      case Kind::kPathTooLong:
        // special_path goes before path when the element has both; for a name that is too long,
        // output_path goes before either.
        value(attribute("special_path") != nullptr ? attribute("special_path") : attribute("path"));
        break;
      case Kind::kNameTooLong:
        value(attribute("output_path") != nullptr    ? attribute("output_path")
              : attribute("special_path") != nullptr ? attribute("special_path")
                                                     : attribute("path"));
        break;
      // The length of the written name alone picks the meant one: four bytes, as in "Root", give
      // "root", and any other length gives "VirtualNames".
      case Kind::kSectionIgnored: {
        // The section's name, in its start tag and in its end tag.
        const std::string meant = finding.word.size() == 4 ? "root" : "VirtualNames";
        DescriptionAnalysis::Fix fix;
        fix.diagnostic = index;
        fix.title = "Rename the section to '" + meant + "'";
        AddEdit(&fix, element.Name(), meant);
        if (element.endTagFound) {
          // The end tag's name begins two bytes after the content's end, past "</", and is as long
          // as the start tag's. In "<Root></Root>" the content ends at 6 and the name's length is
          // 5 - 0 - 1 = 4, so bytes 8 to 12 are replaced.
          const std::size_t close = element.contentEnd + 2;
          AddEdit(&fix, {close, close + (element.nameEnd - element.tagBegin - 1)}, meant);
        }
        placed->fix = std::move(fix);
        break;
      }
      default:
        break;
    }
  }

  void PlaceOnAttribute(const Finding& finding, std::size_t index,
                        const DescriptionOutline::Attribute& attribute, Placed* placed) {
    placed->range = attribute.Whole();
    // Tells equal findings at one attribute apart. The first gets 0, the next 1, and so on, which
    // PieceOf takes as the piece to mark. Each call counts, so it may be made only once for a
    // finding.
    const auto occurrence = [&]() {
      // The findings before at the same attribute with the same word: one for each piece.
      const std::size_t seen = seen_[{attribute.nameBegin, finding.word}]++;
      return seen;
    };
    const auto fix = [&](ByteRange range, const char* what) {
      // Without a suggested word there is nothing to change to, and the diagnostic goes without a
      // fix.
      if (finding.other.empty()) return;
      DescriptionAnalysis::Fix made;
      made.diagnostic = index;
      made.title = std::string("Change the ") + what + " to '" + finding.other + "'";
      AddEdit(&made, range, finding.other);
      placed->fix = std::move(made);
    };
    switch (finding.kind) {
      case Kind::kUnknownAttribute:
        placed->range = attribute.Name();
        fix(attribute.Name(), "attribute");
        break;
      case Kind::kRepeatedAttribute:
        placed->range = attribute.Name();
        break;
      case Kind::kUnknownToken:
        placed->range = PieceOf(attribute, text_, finding.word, true, occurrence());
        break;
      case Kind::kUnknownVariable:
        placed->range = PieceOf(attribute, text_, finding.word, false, occurrence());
        // Must follow the line above: the edit replaces the range just placed, which is this one
        // occurrence of the variable and not the whole value.
        fix(placed->range, "variable");
        break;
      case Kind::kUnknownType:
      case Kind::kHideValue:
        if (attribute.hasValue && attribute.valueEnd > attribute.valueBegin) {
          placed->range = attribute.Value();
        }
        // The two kinds share their range, but only an unknown type is offered a replacement.
        if (finding.kind == Kind::kUnknownType) fix(placed->range, "type");
        break;
      default:
        break;
    }
  }

  void AddEdit(DescriptionAnalysis::Fix* fix, ByteRange range, const std::string& newText) {
    // edits and was grow together, so that entry n of was is the text that edit n replaces.
    fix->edits.emplace_back(range, newText);
    fix->was.push_back(text_.substr(range.begin, range.end - range.begin));
  }

  const std::string& text_;
  const DescriptionOutline& outline_;
  LineStarts lines_;
  // The standard library has no hash for a pair, so the word's hash is mixed with the attribute's
  // offset. Collisions cost only time, as the map still compares whole keys.
  struct SeenHash {
    std::size_t operator()(const std::pair<uint32_t, std::string>& key) const {
      return std::hash<std::string>()(key.second) ^ key.first;
    }
  };
  std::unordered_map<std::pair<uint32_t, std::string>, std::size_t, SeenHash> seen_;
};

// text with every mention of the temporary copy's path made "the text".
std::string Unnamed(std::string text, const std::string& path) {
  if (path.empty()) return text;
  // The quoted form goes first: replacing the bare path first would leave its apostrophes standing
  // around "the text". It is also searched for separately because Quoted writes control bytes as
  // escapes, which the bare path would not match.
  for (const std::string& named : {Quoted(path), path}) {
    for (std::size_t at = text.find(named); at != std::string::npos; at = text.find(named, at)) {
      text.replace(at, named.size(), "the text");
    }
  }
  return text;
}

// An analysis that says only that the check could not run, as check's failure does.
void Fail(DescriptionAnalysis* analysis, std::string message) {
  // The range is left at its default of 0 to 0, which puts the error at the text's start.
  Diagnostic diagnostic;
  diagnostic.severity = Finding::Severity::kError;
  diagnostic.message = std::move(message);
  diagnostic.code = "cannot-check";
  analysis->diagnostics.push_back(std::move(diagnostic));
}

// IndexUuids and NodesOf must hash alike, or a lookup would start at another slot than the one the
// uuid was stored from; hence one function for both.
std::size_t HashOf(std::string_view text) {
  return std::hash<std::string_view>()(text);
}

}  // namespace

const char* FindingCode(Finding::Kind kind) {
  // The switch has no default, so that a compiler that warns about unhandled enumerators points
  // out a kind added without a code. A value outside the enumeration falls through to the general
  // word at the end.
  switch (kind) {
    case Kind::kEmptyFile:
      return "empty-file";
    case Kind::kFormMismatch:
      return "form-mismatch";
    case Kind::kBinaryDamage:
      return "binary-damage";
    case Kind::kNoRootSection:
      return "no-root-section";
    case Kind::kQuoteMissing:
      return "quote-missing";
    case Kind::kNeverClosed:
      return "never-closed";
    case Kind::kSyntaxError:
      return "syntax-error";
    case Kind::kTooDeep:
      return "too-deep";
    case Kind::kNulByteEnds:
      return "nul-byte";
    case Kind::kTextAfterLast:
      return "text-after-last";
    case Kind::kCommentTakesTag:
      return "comment-takes-tag";
    case Kind::kEndTagMismatch:
      return "end-tag-mismatch";
    case Kind::kRepeatedId:
      return "repeated-id";
    case Kind::kLacksUuidOrType:
      return "lacks-uuid-or-type";
    case Kind::kUnknownElement:
      return "unknown-element";
    case Kind::kRootOnFile:
      return "root-on-file";
    case Kind::kChildrenOfFile:
      return "children-of-file";
    case Kind::kCutShort:
      return "cut-short";
    case Kind::kMoreCutShort:
      return "more-cut-short";
    case Kind::kRepeatedName:
      return "repeated-name";
    case Kind::kNameNotRead:
      return "name-not-read";
    case Kind::kMoreNamesNotRead:
      return "more-names-not-read";
    case Kind::kSectionIgnored:
      return "section-ignored";
    case Kind::kUnknownAttribute:
      return "unknown-attribute";
    case Kind::kRepeatedAttribute:
      return "repeated-attribute";
    case Kind::kUnknownToken:
      return "unknown-token";
    case Kind::kHideValue:
      return "hide-value";
    case Kind::kUnknownType:
      return "unknown-type";
    case Kind::kUnknownVariable:
      return "unknown-variable";
    case Kind::kIdTooLong:
      return "id-too-long";
    case Kind::kPathTooLong:
      return "path-too-long";
    case Kind::kNameTooLong:
      return "name-too-long";
    case Kind::kTextIdTooLong:
      return "text-id-too-long";
    case Kind::kLogicalPathTooLong:
      return "logical-path-too-long";
    case Kind::kDriveNotInMap:
      return "drive-not-in-map";
    case Kind::kNoDrive:
      return "no-drive";
    case Kind::kSiblingName:
      return "sibling-name";
    case Kind::kNameForNoElement:
      return "name-for-no-element";
  }
  return "finding";
}

const std::string& AnalysedText(const DescriptionAnalysis& analysis) {
  // Analyze refuses a null text and sets this member before anything else, so an analysis it
  // returned has a text to refer to.
  return *analysis.text;
}

bool IsDescription(const DescriptionAnalysis& analysis) {
  return analysis.description;
}

const std::vector<Diagnostic>& Diagnostics(const DescriptionAnalysis& analysis) {
  return analysis.diagnostics;
}

std::size_t AnalysisBytes(const DescriptionAnalysis& analysis) {
  std::size_t bytes = sizeof analysis;
  // Capacities are counted rather than sizes, since reserved room takes memory whether it is
  // filled or not.
  for (const Diagnostic& diagnostic : analysis.diagnostics) {
    bytes += sizeof diagnostic + diagnostic.message.capacity() + diagnostic.code.capacity();
  }
  bytes += analysis.fixes.capacity() * sizeof(DescriptionAnalysis::Fix);
  bytes += analysis.nodes.capacity() * sizeof(DescriptionAnalysis::Node);
  // marks is empty for a text that is no description and for one that could not be checked.
  if (analysis.marks) bytes += analysis.marks->Bytes();
  bytes += (analysis.uuidSlots.capacity() + analysis.sameUuid.capacity()) * sizeof(uint32_t);
  bytes += analysis.uuidCopies.Capacity();
  return bytes;
}

uint32_t DescriptionAnalysis::NodeAt(std::size_t offset) const {
  // A binary search, which relies on the nodes' tags ascending through the vector.
  const auto found =
      std::lower_bound(nodes.begin(), nodes.end(), offset,
                       [](const Node& node, std::size_t at) { return node.tag < at; });
  // lower_bound gives the first tag at or after offset; one that lies after it is another node's,
  // so an offset inside a tag finds nothing.
  if (found == nodes.end() || found->tag != offset) return kNone;
  return static_cast<uint32_t>(found - nodes.begin());
}

void DescriptionAnalysis::IndexUuids() {
  // The size is a power of two, so that size - 1 works as a mask, and at least twice the number of
  // nodes, so that free slots remain and every probe ends. 8 nodes get 16 slots, 9 get 32.
  std::size_t size = 16;
  while (size < 2 * nodes.size()) size *= 2;
  uuidSlots.assign(size, kNone);
  sameUuid.assign(nodes.size(), kNone);
  // The latest node of each slot's uuid, needed only while building: it lets a node be appended to
  // its chain without walking it, and keeps the chain in text order.
  std::vector<uint32_t> last(size, kNone);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const std::string_view uuid = nodes[i].Uuid();
    // Nodes without a uuid stay out of the index; NodesOf answers an empty uuid with no nodes.
    if (uuid.empty()) continue;
    std::size_t slot = HashOf(uuid) & (size - 1);
    while (uuidSlots[slot] != kNone && nodes[uuidSlots[slot]].Uuid() != uuid) {
      slot = (slot + 1) & (size - 1);
    }
    if (uuidSlots[slot] == kNone) {
      uuidSlots[slot] = static_cast<uint32_t>(i);
    } else {
      // If nodes 0, 3 and 7 share a uuid, the slot keeps 0, and sameUuid leads from 0 to 3, from 3
      // to 7, and from 7 to kNone.
      sameUuid[last[slot]] = static_cast<uint32_t>(i);
    }
    last[slot] = static_cast<uint32_t>(i);
  }
}

std::vector<uint32_t> DescriptionAnalysis::NodesOf(std::string_view uuid) const {
  std::vector<uint32_t> found;
  // Before IndexUuids has run there are no slots, and the mask below would wrap around to the
  // largest size_t.
  if (uuid.empty() || uuidSlots.empty()) return found;
  const std::size_t mask = uuidSlots.size() - 1;
  std::size_t slot = HashOf(uuid) & mask;
  while (uuidSlots[slot] != kNone && nodes[uuidSlots[slot]].Uuid() != uuid) {
    slot = (slot + 1) & mask;
  }
  // A probe that ended at a free slot gives kNone here, so an unknown uuid yields an empty list.
  for (uint32_t node = uuidSlots[slot]; node != kNone; node = sameUuid[node]) found.push_back(node);
  return found;
}

bool DescriptionAnalysis::RecordOf(uint32_t node, MarkedRecord* record) const {
  if (!marks || !marks->Listed(node)) return false;
  // A record is kept without what its parent's gives: the chain is read from the top down.
  std::vector<uint32_t> chain;
  // Climbs from the node to the one just below its section; the section itself has no record and
  // is left out.
  for (uint32_t at = node; at != kNone && (nodes[at].flags & kSection) == 0;
       at = nodes[at].parent) {
    chain.push_back(at);
  }
  // Listed, its parent is too; the top's parent record is the empty one.
  MarkedRecord above;
  // Counts down from the last entry, the topmost node, to entry 0, the node asked for. Each record
  // is completed from the one above it, so the order can't be turned round.
  for (std::size_t i = chain.size(); i-- > 0;) {
    MarkedRecord here;
    if (!marks->Record(chain[i], nodes[chain[i]].Uuid(), &above, &here)) return false;
    above = std::move(here);
  }
  *record = std::move(above);
  // record is written only on this path; a false return leaves the caller's value as it was.
  return true;
}

std::string DescriptionAnalysis::Translate(std::string_view uuid, std::string path) const {
  // The first entry with exactly these bytes wins. Drive keys are looked up in lower case, so an
  // entry with a capital drive letter is not found by them.
  const auto find = [this](std::string_view key) -> const std::string* {
    for (const auto& [k, v] : driveMap) {
      if (k == key) return &v;
    }
    return nullptr;
  };
  // A path beginning with either marker is dropped whole, and the entry under the element's uuid
  // takes its place, or nothing when there is none. The result still goes through the drive lookup
  // below.
  if (path.rfind("$ICO", 0) == 0 || path.rfind("$LNG", 0) == 0) {
    const std::string* value = find(uuid);
    path = value != nullptr ? *value : std::string();
  }
  std::string key = path.substr(0, 2);
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // With "n:" mapped to "/nc", the path "N:\MPF" has the key "n:" and becomes "/nc\MPF", then
  // "/nc\_N_MPF_DIR", and at last "/nc/_N_MPF_DIR".
  if (const std::string* value = find(key)) {
    path = *value + (path.size() > 2 ? path.substr(2) : std::string());
    if (key == "n:") {
      // Builds a new string and searches on from after each match in the old one. The replacements
      // contain the words they replace, so searching the changed text again would never end.
      const auto replaceAll = [&path](const std::string& from, const std::string& to) {
        std::string out;
        std::size_t at = 0;
        for (std::size_t found = path.find(from); found != std::string::npos;
             found = path.find(from, at)) {
          out.append(path, at, found - at).append(to);
          at = found + from.size();
        }
        out.append(path, at, std::string::npos);
        path = std::move(out);
      };
      replaceAll("MPF", "_N_MPF_DIR");
      replaceAll("CMA", "_N_CMA_DIR");
    }
  }
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

namespace {

// Analyze's work, whose report, outline and the library's model are all gone once it returns.
std::shared_ptr<const DescriptionAnalysis> AnalyzeText(
    const std::shared_ptr<const std::string>& text, const AnalysisSettings& settings,
    const std::atomic<bool>* cancelled) {
  try {
    auto analysis = std::make_shared<DescriptionAnalysis>();
    analysis->text = text;
    const std::string& bytes = *text;
    {
      // The scan is made again once the library is done: a large text's outline is not held
      // while the library holds its model too.
      const DescriptionOutline outline(bytes);
      for (const DescriptionOutline::Element& element : outline.Elements()) {
        if (element.depth != 0) continue;
        const std::string_view name = outline.Name(element);
        // The names are compared byte for byte, so a section called "Root" does not make the text
        // a description.
        if (name == "root" || name == "VirtualNames") analysis->description = true;
      }
    }
    if (!analysis->description || Cancelled(cancelled)) {
      // A text that is no description still gets an analysis, with its text and no nodes or
      // diagnostics; null is kept for a cancelled run or one without memory.
      return Cancelled(cancelled) ? nullptr : analysis;
    }
    const std::string* driveMap = settings.driveMapPath.empty() ? nullptr : &settings.driveMapPath;
    CheckReport report;
    {
      // Held to the end of this block, since filling the drive map and expanding variables use the
      // library's state as well. The wait may be long, so the flag is polled again as soon as the
      // lock is taken.
      const std::lock_guard<std::mutex> lock(LibraryMutex());
      if (Cancelled(cancelled)) return nullptr;
      // The check and the library read files: the text is checked as a .xml file of it would be.
      TemporaryCopy copy;
      std::string reason;
      if (!copy.Write(bytes, ".xml", &reason)) {
        Fail(analysis.get(), "cannot check the text: " + Unnamed(reason, copy.Path()));
        return analysis;
      }
      // The report is declared outside the block because nodes and findings are read from it after
      // the lock is released.
      report = CheckDescription(copy.Path(), true, driveMap);
      if (Cancelled(cancelled)) return nullptr;
      if (report.status != CheckReport::Status::kChecked) {
        // As check says it of a file, without the name of the copy.
        Fail(analysis.get(), report.status == CheckReport::Status::kCannotOpen
                                 ? "cannot check the text: " + Unnamed(report.reason, copy.Path())
                                 : std::string("out of memory while checking the text"));
        return analysis;
      }
      // The nodes stay while the library loads: no room beyond what they fill.
      report.nodes.shrink_to_fit();
      // Made before the library loads, so that marks exists even when loading fails; no level is
      // then added to it, and the nodes below still get their reasons.
      analysis->marks.emplace(report.nodes);
      {
        // One load serves all levels: SetLevel switches the library before Add asks it about the
        // nodes.
        LoadedLibrary library;
        analysis->loaded = library.Load(copy.Path(), driveMap, 0);
        for (int level = 0; analysis->loaded && level < LevelMarks::kLevels; ++level) {
          library.SetLevel(level);
          analysis->marks->Add(level, library, cancelled);
          if (Cancelled(cancelled)) return nullptr;
        }
      }
      // The drive map and the variables as the library has them, for the paths the features
      // show of the text as it is being typed.
      StringMap map;
      // Zero means the map was filled; otherwise driveMap stays empty and Translate changes no
      // drive.
      if (FillDriveMap(&map, driveMap != nullptr ? driveMap->c_str() : nullptr) == 0) {
        for (uint32_t i = 0; i < map.Count(); ++i) {
          const StringMap& filled = map;
          analysis->driveMap.emplace_back(filled.KeyAt(i).CStr(), filled.ValueAt(i).CStr());
        }
      }
      // A variable may be expanded for one path attribute and not for another, so each pair is
      // tried. slot also indexes variables, an array of five, so kPathSlots must not exceed that.
      for (int slot = 0; slot < kPathSlots; ++slot) {
        for (const char* variable : kVariables) {
          const SharedString written(variable);
          SharedString expanded;
          // An expansion equal to the variable itself is not kept, as it would change nothing.
          if (ExpandPathVariables(written, static_cast<PathSlot>(slot), &expanded) &&
              std::string_view(expanded.CStr()) != variable) {
            analysis->variables[static_cast<std::size_t>(slot)].emplace_back(variable,
                                                                             expanded.CStr());
          }
        }
      }
    }
    if (Cancelled(cancelled)) return nullptr;

    // The nodes, found in the text by where their tags begin.
    const DescriptionOutline outline(bytes);
    const LineStarts lines(bytes);
    const auto firstErrors = LevelMarks::FirstErrors(report.findings);
    // Node i here is node i of the report, which is why marks, parents and the uuid index can
    // share one numbering.
    analysis->nodes.resize(report.nodes.size());
    // A node takes this from its parent, so parents must come before their children in the report.
    std::vector<bool> inRoot(report.nodes.size(), false);  // in a root section
    for (std::size_t i = 0; i < report.nodes.size(); ++i) {
      // Polled once every 4096 nodes, at i = 0, 4096, 8192 and so on.
      if ((i & 4095) == 0 && Cancelled(cancelled)) return nullptr;
      const CheckedNode& checked = report.nodes[i];
      DescriptionAnalysis::Node& node = analysis->nodes[i];
      const std::size_t at = lines.Offset(checked.line, checked.column);
      // Offsets are narrowed to 32 bits and capped at kNone - 1, so that no real tag can be
      // mistaken for kNone.
      node.tag = static_cast<uint32_t>(std::min<std::size_t>(at, DescriptionAnalysis::kNone - 1));
      node.parent = checked.parent == kNoNode ? DescriptionAnalysis::kNone
                                              : static_cast<uint32_t>(checked.parent);
      node.flags =
          static_cast<uint8_t>((checked.built ? DescriptionAnalysis::kBuilt : 0) |
                               (checked.error ? DescriptionAnalysis::kOwnError : 0) |
                               (checked.parent == kNoNode ? DescriptionAnalysis::kSection : 0));
      // The uuid as the text has it, most often; a copy otherwise.
      const uint32_t element = outline.StartingAt(at);
      std::string_view uuid = checked.uuid;
      std::string_view written;
      if (element != DescriptionOutline::kNone) {
        written = outline.Value(outline.Elements()[element], "uuid");
      }
      if (!uuid.empty()) {
        // The pointer must outlive the report, which goes when this function returns. It therefore
        // points into the text, which the analysis keeps alive, or into the analysis's own pool
        // when the written bytes differ from what the check read.
        node.uuid = written == uuid ? written.data() : analysis->uuidCopies.Add(uuid).data();
        node.uuidLength = static_cast<uint32_t>(uuid.size());
      }
      inRoot[i] = checked.parent == kNoNode ? checked.name == "root" : inRoot[checked.parent];
      // Only a node below a root section that no level lists gets a reason; for the rest the
      // number stays kNone and Reason returns an empty text.
      if (checked.parent != kNoNode && inRoot[i] && !analysis->marks->Listed(i)) {
        const std::string reason =
            analysis->marks->Reason(i, report, analysis->loaded, firstErrors);
        node.reason = analysis->reasons.Add(reason);
      }
    }
    analysis->marks->Compact();
    // Must come after the loop, since it hashes the uuid of every node.
    analysis->IndexUuids();

    // The findings, each at the range it concerns.
    FindingPlacer placer(bytes, outline);
    analysis->diagnostics.reserve(report.findings.size());
    for (std::size_t f = 0; f < report.findings.size(); ++f) {
      const Finding& finding = report.findings[f];
      // Every finding yields exactly one diagnostic, so f is the index of both. Leaving a finding
      // out would make Fix::diagnostic point at the wrong one.
      Placed placed = placer.Place(finding, f);
      Diagnostic diagnostic;
      diagnostic.range = placed.range;
      diagnostic.severity = finding.severity;
      diagnostic.message = FindingMessage(finding);
      diagnostic.code = FindingCode(finding.kind);
      analysis->diagnostics.push_back(std::move(diagnostic));
      if (placed.fix) analysis->fixes.push_back(std::move(*placed.fix));
    }
    return analysis;
  } catch (const std::bad_alloc&) {
    // Running out of memory looks to the caller just like being cancelled: null, and no partial
    // analysis.
    return nullptr;
  }
}

}  // namespace

std::shared_ptr<const DescriptionAnalysis> Analyze(std::shared_ptr<const std::string> text,
                                                   const AnalysisSettings& settings,
                                                   const std::atomic<bool>* cancelled) {
  if (!text) return nullptr;
  // The work is a function of its own so that its large locals are destroyed by the time it
  // returns; trimming the heap before that would give little back.
  std::shared_ptr<const DescriptionAnalysis> analysis = AnalyzeText(text, settings, cancelled);
#if defined(__GLIBC__)
  // The check's and the library's models, the report and the outline are gone: what they took of
  // the heap goes back to the system, which the allocator of a worker thread's arena does not do
  // of itself. Only after a description: a text that is none took little.
  if (analysis && analysis->description) malloc_trim(0);
#endif
  return analysis;
}

}  // namespace cncfs::tool::lsp
