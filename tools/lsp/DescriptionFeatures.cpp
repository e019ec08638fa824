/*
 * Answers an editor's questions about a description at a byte offset or range: completion, hover,
 * definition, references, symbols and code actions. All but the code actions parse the current
 * text into an outline and find the tag, name or value in question there. What the text alone
 * cannot tell, such as records, path variables, the drive map and fixes, comes from the latest
 * analysis, which may be missing or belong to an older text; TextMatch carries offsets between the
 * two texts. The functions keep no state between calls, and each public one runs its work in
 * Guarded, so an exception becomes an empty answer.
 */
#include "lsp/DescriptionFeatures.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "common/CommandLine.h"
#include "common/LibraryClient.h"
#include "common/TextOutput.h"
#include "lsp/DescriptionOutline.h"

namespace cncfs::tool::lsp {

namespace {

using Element = DescriptionOutline::Element;
using Attribute = DescriptionOutline::Attribute;
// The outline's mark for no element. The analysis has its own kNone for no node, and the code
// below compares each index with the mark of its own kind.
constexpr uint32_t kNone = DescriptionOutline::kNone;

// LSP's CompletionItemKind and SymbolKind values used here.
enum CompletionKind : int {
  kCompletionVariable = 6,
  kCompletionProperty = 10,
  kCompletionValue = 12,
  kCompletionKeyword = 14,
  kCompletionFolder = 19,
  kCompletionEnumMember = 20,
  kCompletionReference = 18,
};
// The two enums number different things and must not be mixed: 20 is an enum member in a
// completion but a key in a symbol, and 19 a folder in one and an object in the other.
enum SymbolKind : int {
  kSymbolFile = 1,
  kSymbolModule = 2,
  kSymbolNamespace = 3,
  kSymbolPackage = 4,
  kSymbolKey = 20,
  kSymbolObject = 19,
};

// The vocabulary of descriptions, with the one-line detail each completion shows.
struct Word {
  const char* word;
  const char* detail;
};
// Offered inside root, dir and container. IsElementName tests for the same three words, so a new
// element kind has to go into both.
constexpr Word kElementWords[] = {
    {"dir", "a directory: holds elements, listed with its path"},
    {"container", "a directory that groups elements"},
    {"file", "a file: holds no elements"},
};
constexpr Word kSectionWords[] = {
    {"root", "the section of the elements"},
    {"VirtualNames", "the section of the elements' text ids"},
};
// Offered for elements below a root section, in this order and without those the tag already has.
// The detail of type repeats the words of kTypeWords, so the two change together.
constexpr Word kAttributeWords[] = {
    {"uuid", "the element's id, required: hosts get {uuid}"},
    {"type", "the device type word, required: VIRT, NCK, CF, USB, PLC, RS232, DPX"},
    {"attr", "tokens separated by '|': an access level, root, lng"},
    {"path", "the path hosts get, after its variables and the drive map"},
    {"input_path", "the path of input"},
    {"output_path", "the path of output; its last part names the element"},
    {"special_path", "the path hosts get in place of path, and the element's name"},
    {"def_path", "the default path"},
    {"ext", "the file name extension"},
    {"recycle", "the recycle mark"},
    {"hide_in_xtm", "\"true\" leaves the element and all it holds out"},
};
// The root here is a token of attr, not the section of that name. The levels are inclusive
// downwards: a level sees what is marked with its own number or a higher one.
constexpr Word kTokenWords[] = {
    {"system", "access level 0: only the system level sees it"},
    {"oem_high", "access level 1: levels 0 and 1 see it"},
    {"oem_low", "access level 2: levels 0 to 2 see it"},
    {"user", "access level 3: every level sees it"},
    {"root", "marks a directory as a root; not on a file"},
    {"lng", "recognised, changes nothing"},
};
// Read twice: completion offers the words, and DeviceOfType puts the detail in brackets after the
// word on hover. A detail must read well in both places.
constexpr Word kTypeWords[] = {
    {"VIRT", "device type 0: virtual"}, {"CF", "device type 1: CompactFlash card"},
    {"USB", "device type 2: USB"},      {"NCK", "device type 3: the NC file system"},
    {"PLC", "device type 4: PLC"},      {"RS232", "device type 5: serial line"},
    {"DPX", "device type 0"},
};
constexpr Word kHideWords[] = {
    {"true", "leaves the element and all it holds out"},
    {"false", "the element is shown (as for any value but \"true\")"},
};

bool IsElementName(std::string_view name) {
  return name == "dir" || name == "container" || name == "file";
}

// Whether the top level of the text holds a root or VirtualNames section.
bool IsDescriptionText(const DescriptionOutline& outline) {
  // A root nested in some other element does not count, but the section need not come first: one
  // match at depth 0 is enough.
  for (const Element& element : outline.Elements()) {
    if (element.depth != 0) continue;
    const std::string_view name = outline.Name(element);
    if (name == "root" || name == "VirtualNames") return true;
  }
  return false;
}

std::string_view SectionName(const DescriptionOutline& outline, uint32_t element) {
  // An element outside a section gives an empty name, which equals none of the section names the
  // callers compare with, so they need no test of their own.
  const uint32_t section = outline.SectionOf(element);
  return section == kNone ? std::string_view() : outline.Name(outline.Elements()[section]);
}

// Offsets of the text now mapped to those of the text analysed and back, through what the two
// share at their beginning and at their end: the edits between them lie in the middle.
class TextMatch {
 public:
  TextMatch(std::string_view now, std::string_view analysed)
      : now_(now.size()), then_(analysed.size()) {
    // With "abcd" analysed and "abXcd" now, prefix_ is 2 and suffix_ is 2. Offset 3 now, the 'c',
    // maps to 3 - 5 + 4 = 2, and offset 2, the 'X', maps to npos.
    const std::size_t shorter = std::min(now.size(), analysed.size());
    prefix_ = static_cast<std::size_t>(
        std::mismatch(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(shorter),
                      analysed.begin())
            .first -
        now.begin());
    // The suffix may not reach into the prefix. From "aa" to "aaa" the prefix is 2, so the suffix
    // stays 0; without the bound the same bytes would count at both ends.
    const std::size_t most = shorter - prefix_;
    while (suffix_ < most &&
           now[now.size() - 1 - suffix_] == analysed[analysed.size() - 1 - suffix_]) {
      ++suffix_;
    }
  }
  bool Same() const { return prefix_ == now_ && now_ == then_; }
  // kNone-like npos when the offset is in the part that changed.
  std::size_t ToAnalysed(std::size_t offset) const { return Map(offset, now_, then_); }
  std::size_t ToNow(std::size_t offset) const { return Map(offset, then_, now_); }
  // Maps the last byte and adds one, because end is exclusive. With "abcd" become "abXcd", the
  // range 0 to 2 stays 0 to 2, while mapping the end itself would give 3 and take in the 'X'. A
  // range that begins before the edit and ends after it is widened over it, so a caller that needs
  // the same bytes must compare them.
  bool RangeToNow(ByteRange range, ByteRange* out) const {
    const std::size_t begin = ToNow(range.begin);
    const std::size_t end = range.end == range.begin ? begin : ToNow(range.end - 1);
    if (begin == std::string::npos || end == std::string::npos) return false;
    *out = {begin, range.end == range.begin ? begin : end + 1};
    return true;
  }

 private:
  std::size_t Map(std::size_t offset, std::size_t fromSize, std::size_t toSize) const {
    if (offset < prefix_) return offset;
    // The offset at the text's very end maps to the other text's end, even with no shared suffix.
    // The subtraction may wrap below zero, but the unsigned addition brings it back.
    if (offset >= fromSize - suffix_ && offset <= fromSize) return offset - fromSize + toSize;
    return std::string::npos;
  }
  std::size_t now_;
  std::size_t then_;
  std::size_t prefix_ = 0;
  // The constructor keeps prefix_ + suffix_ within the shorter text, so the subtraction in Map
  // cannot go below zero for either text.
  std::size_t suffix_ = 0;
};

// The node of the analysis an element of the text now stands for: the node at the same place
// when the element is in what the texts share, else the node of its uuid in the same place among
// the nodes of that uuid; kNone when none is.
uint32_t NodeOf(const DescriptionOutline& outline, uint32_t element,
                const DescriptionAnalysis& analysis, const TextMatch& match) {
  const Element& e = outline.Elements()[element];
  const std::size_t then = match.ToAnalysed(e.tagBegin);
  const std::string& analysed = *analysis.text;
  const std::string_view name = outline.Name(e);
  if (then != std::string::npos) {
    // A shared '<' does not prove a shared name: when "<dir" has become "<dot", the prefix ends
    // after the 'd'. So the name is compared with the analysed text too, and a mismatch falls
    // through to the uuid.
    const uint32_t node = analysis.NodeAt(then);
    if (node != DescriptionAnalysis::kNone && analysed.compare(then + 1, name.size(), name) == 0) {
      return node;
    }
  }
  const std::string_view uuid = outline.Value(e, "uuid");
  if (uuid.empty()) return DescriptionAnalysis::kNone;
  const std::vector<uint32_t> nodes = analysis.NodesOf(uuid);
  if (nodes.empty()) return DescriptionAnalysis::kNone;
  // Copies of one uuid are told apart by their order: the second element with it takes the second
  // node. When the text now has more copies than there are nodes, the surplus ones take the first
  // node.
  std::size_t before = 0;
  for (uint32_t i = 0; i < element; ++i) {
    if (outline.Value(outline.Elements()[i], "uuid") == uuid) ++before;
  }
  return before < nodes.size() ? nodes[before] : nodes[0];
}

// The VirtualNames entries of the text, by the uuid they name.
std::vector<uint32_t> EntriesOf(const DescriptionOutline& outline, std::string_view uuid) {
  std::vector<uint32_t> found;
  for (uint32_t i = 0; i < outline.Elements().size(); ++i) {
    const Element& element = outline.Elements()[i];
    // Depth 1 is directly below the section; tags inside an entry are not entries. Duplicate
    // entries are kept, in text order.
    if (element.depth == 1 && outline.Name(element) == uuid &&
        SectionName(outline, i) == "VirtualNames") {
      found.push_back(i);
    }
  }
  return found;
}

// The elements of the root sections with that uuid.
std::vector<uint32_t> ElementsOf(const DescriptionOutline& outline, std::string_view uuid) {
  std::vector<uint32_t> found;
  for (uint32_t i = 0; i < outline.Elements().size(); ++i) {
    const Element& element = outline.Elements()[i];
    // The uuid must not be empty: elements without one would then match. The callers return early
    // or pass an entry's name.
    if (element.depth >= 1 && outline.Value(element, "uuid") == uuid &&
        SectionName(outline, i) == "root") {
      found.push_back(i);
    }
  }
  return found;
}

// Where offset is in an element's tag: its name, an attribute's name or value, or between.
struct TagPlace {
  uint32_t element = kNone;
  const Attribute* attribute = nullptr;
  bool onName = false;       // the tag's name
  bool onAttribute = false;  // an attribute's name
  bool onValue = false;      // an attribute's value
};
TagPlace PlaceIn(const DescriptionOutline& outline, std::size_t offset) {
  TagPlace place;
  place.element = outline.TagAt(offset);
  if (place.element == kNone) return place;
  const Element& element = outline.Elements()[place.element];
  // For "<dir" at offset 0 the offsets 1 to 4 are on the name: 0 is before the '<', and 4, just
  // past the 'r', is where the cursor stands while the name is typed.
  if (offset > element.tagBegin && offset <= element.nameEnd) {
    place.onName = true;
    return place;
  }
  for (uint32_t i = 0; i < element.attributeCount; ++i) {
    const Attribute& attribute = *outline.AttributeOf(element, i);
    // At a name's first byte the cursor is before it, where a new one may be typed.
    if (offset > attribute.nameBegin && offset <= attribute.nameEnd) {
      place.attribute = &attribute;
      place.onAttribute = true;
      return place;
    }
    // Both ends count, so an empty value, where valueBegin equals valueEnd, can still be completed
    // between its quotes.
    if (attribute.hasValue && offset >= attribute.valueBegin && offset <= attribute.valueEnd) {
      place.attribute = &attribute;
      place.onValue = true;
      return place;
    }
  }
  return place;
}

// Where the character at offset is, as hover and definition ask: the '<' that begins a tag
// belongs to it, as the bytes after it do.
TagPlace CharacterPlace(const DescriptionOutline& outline, std::size_t offset) {
  const std::string_view text = outline.Text();
  return PlaceIn(outline, offset < text.size() && text[offset] == '<' ? offset + 1 : offset);
}

// The slot found here is also the row of analysis.variables for that attribute, and -1 means the
// attribute holds no path. Callers test for -1 before they index with it.
int PathSlotOf(std::string_view attribute) {
  for (std::size_t slot = 0; slot < DescriptionAnalysis::kPathAttributes.size(); ++slot) {
    if (attribute == DescriptionAnalysis::kPathAttributes[slot]) return static_cast<int>(slot);
  }
  return -1;
}

// The path variable of the value around offset: from a '$' before it to the next '$' after it.
bool VariableAt(std::string_view text, const Attribute& attribute, std::size_t offset,
                ByteRange* range) {
  const std::string_view value =
      text.substr(attribute.valueBegin, attribute.valueEnd - attribute.valueBegin);
  // The dollar signs pair up from the value's start: "$A$x$B$" has the variables $A$ and $B$.
  std::size_t at = 0;
  while (true) {
    const std::size_t open = value.find('$', at);
    if (open == std::string_view::npos) return false;
    const std::size_t close = value.find('$', open + 1);
    if (close == std::string_view::npos) return false;
    // In "$A$x$B$" the pairs cover bytes 0 to 2 and 4 to 6. Offset 3, the 'x', is in neither, and
    // the search ends at the missing next '$'. Taking just the nearest signs on both sides would
    // make "$x$" a variable.
    const std::size_t begin = attribute.valueBegin + open;
    const std::size_t end = attribute.valueBegin + close + 1;
    if (offset >= begin && offset < end) {
      *range = {begin, end};
      return true;
    }
    at = close + 1;
  }
}

// The expansion of variables in a path attribute's text, as the library expands them: the first
// occurrence of each variable of the attribute's row, in the row's order.
std::string Expand(const DescriptionAnalysis& analysis, int slot, std::string text) {
  // Each search runs over the text as already changed, so a later variable can also be found
  // inside an earlier one's expansion. The order of the row therefore matters. The slot must not
  // be negative.
  for (const auto& [variable, expansion] : analysis.variables[static_cast<std::size_t>(slot)]) {
    const std::size_t at = text.find(variable);
    if (at != std::string::npos) text.replace(at, variable.size(), expansion);
  }
  return text;
}

std::string Code(std::string_view text) {
  // Backticks inside would end the code span: a longer fence then.
  const std::string fence = text.find('`') == std::string_view::npos ? "`" : "`` ";
  const std::string close = fence == "`" ? "`" : " ``";
  return fence + Printable(text) + close;
}

std::string LevelWord(int32_t level) {
  // 7 is worded here and does not reach LevelName; other levels show their name with the number
  // after it.
  return level == 7 ? "everybody (7)" : LevelName(level) + " (" + std::to_string(level) + ")";
}

// --- completion

void AddWords(const Word* begin, const Word* end, int kind, ByteRange replace,
              const std::unordered_set<std::string_view>& skip, std::vector<CompletionItem>* items,
              const char* suffix = "") {
  for (const Word* word = begin; word != end; ++word) {
    // The skipped words are those the tag or value has already, so a choice cannot make a
    // duplicate.
    if (skip.count(word->word) != 0) continue;
    CompletionItem item;
    item.label = word->word;
    item.kind = kind;
    item.detail = word->detail;
    item.replace = replace;
    // The suffix goes into the inserted text alone; the label stays the bare word, as the user
    // sees and filters it.
    item.newText = std::string(word->word) + suffix;
    items->push_back(std::move(item));
  }
}

// The names of the elements a holder takes, the holder kNone for the top level.
void CompleteElementNames(const DescriptionOutline& outline, uint32_t holder, ByteRange replace,
                          std::vector<CompletionItem>* items) {
  if (holder == kNone) {
    AddWords(std::begin(kSectionWords), std::end(kSectionWords), kCompletionKeyword, replace, {},
             items);
    return;
  }
  const std::string_view section = SectionName(outline, holder);
  const std::string_view name = outline.Name(outline.Elements()[holder]);
  // A file falls through both this test and the next and gets no proposals, as it holds no
  // elements. The section is tested as well, so a dir written below VirtualNames offers none
  // either.
  if (section == "root" && (name == "root" || name == "dir" || name == "container")) {
    AddWords(std::begin(kElementWords), std::end(kElementWords), kCompletionKeyword, replace, {},
             items);
    return;
  }
  // Entries go directly below the section tag; inside an entry there is nothing to offer.
  if (section != "VirtualNames" || name != "VirtualNames") return;
  // The uuids of the elements that have no entry yet.
  std::unordered_set<std::string_view> named;
  // Collected first over the whole text, as an entry may come before or after the element it
  // names.
  for (uint32_t i = 0; i < outline.Elements().size(); ++i) {
    const Element& element = outline.Elements()[i];
    if (element.depth == 1 && SectionName(outline, i) == "VirtualNames") {
      named.insert(outline.Name(element));
    }
  }
  std::unordered_set<std::string_view> offered;
  for (uint32_t i = 0; i < outline.Elements().size(); ++i) {
    const Element& element = outline.Elements()[i];
    if (element.depth == 0 || !IsElementName(outline.Name(element))) continue;
    const std::string_view uuid = outline.Value(element, "uuid");
    // insert reports false for a uuid met before, so two elements with one uuid give one proposal,
    // with the detail of the first.
    if (uuid.empty() || named.count(uuid) != 0 || !offered.insert(uuid).second) continue;
    if (SectionName(outline, i) != "root") continue;
    CompletionItem item;
    item.label = std::string(uuid);
    item.kind = kCompletionReference;
    item.detail = "the text id of the " + std::string(outline.Name(element)) +
                  (outline.Value(element, "path").empty()
                       ? std::string()
                       : " of path " + std::string(outline.Value(element, "path")));
    item.replace = replace;
    item.newText = std::string(uuid);
    items->push_back(std::move(item));
  }
}

void CompleteValue(const std::string& text, const Attribute& attribute, std::size_t offset,
                   const DescriptionAnalysis* latest, std::vector<CompletionItem>* items) {
  const std::string_view name =
      std::string_view(text).substr(attribute.nameBegin, attribute.nameEnd - attribute.nameBegin);
  const std::string_view value = std::string_view(text).substr(
      attribute.valueBegin, attribute.valueEnd - attribute.valueBegin);
  const ByteRange whole{attribute.valueBegin, attribute.valueEnd};
  if (name == "attr") {
    // The token around offset, between the bars.
    const std::size_t inValue = offset - attribute.valueBegin;
    // The search starts one byte before the cursor, because a bar at the cursor ends the token and
    // does not begin it. In "oem_low|us|lng" with the cursor after "us", inValue is 10, the bar
    // found is 7, begin is 8 and end is 10, so "us" is replaced. At inValue 0 a bar found lies at
    // or after the cursor and is refused by the next line, which gives begin 0.
    const std::size_t bar = value.rfind('|', inValue == 0 ? std::string_view::npos : inValue - 1);
    const std::size_t begin = bar == std::string_view::npos || bar >= inValue ? 0 : bar + 1;
    std::size_t end = value.find('|', inValue);
    if (end == std::string_view::npos) end = value.size();
    std::unordered_set<std::string_view> present;
    // at may equal the size, so that an empty token after a last bar is visited too; next then is
    // the size, and at moves past it and ends the loop.
    for (std::size_t at = 0; at <= value.size();) {
      std::size_t next = value.find('|', at);
      if (next == std::string_view::npos) next = value.size();
      // The token under the cursor is not counted as present, so its own word stays among the
      // proposals.
      if (at != begin) present.insert(value.substr(at, next - at));
      at = next + 1;
    }
    AddWords(std::begin(kTokenWords), std::end(kTokenWords), kCompletionEnumMember,
             {attribute.valueBegin + begin, attribute.valueBegin + end}, present, items);
    return;
  }
  if (name == "type") {
    // The whole value is replaced, not just the part before the cursor, as type holds a single
    // word.
    AddWords(std::begin(kTypeWords), std::end(kTypeWords), kCompletionEnumMember, whole, {}, items);
    return;
  }
  if (name == "hide_in_xtm") {
    AddWords(std::begin(kHideWords), std::end(kHideWords), kCompletionValue, whole, {}, items);
    return;
  }
  const int slot = PathSlotOf(name);
  // The variables and the drive map come from the analysis, so a path gets no proposals before
  // there is one.
  if (slot < 0 || latest == nullptr) return;
  // A variable begun at a '$' before offset, with name bytes up to it.
  std::size_t dollar = offset;
  while (dollar > attribute.valueBegin && text[dollar - 1] != '$' &&
         (std::isalnum(static_cast<unsigned char>(text[dollar - 1])) != 0 ||
          text[dollar - 1] == '_')) {
    --dollar;
  }
  const bool inVariable = dollar > attribute.valueBegin && text[dollar - 1] == '$';
  // Outside a variable the range is empty at the cursor, so a chosen variable is inserted there.
  const std::size_t begin = inVariable ? dollar - 1 : offset;
  std::size_t end = offset;
  // A variable completed replaces its closing '$' too, when it is there.
  while (inVariable && end < attribute.valueEnd &&
         (std::isalnum(static_cast<unsigned char>(text[end])) != 0 || text[end] == '_')) {
    ++end;
  }
  if (inVariable && end < attribute.valueEnd && text[end] == '$') ++end;
  // Just the variables of this attribute's own row are offered, as Expand applies no others to it.
  // The detail shows the expansion and then what the drive map makes of it.
  for (const auto& [variable, expansion] : latest->variables[static_cast<std::size_t>(slot)]) {
    CompletionItem item;
    item.label = variable;
    item.kind = kCompletionVariable;
    item.detail = "expands to " + expansion + " -> " + latest->Translate("", expansion);
    item.replace = {begin, end};
    item.newText = variable;
    items->push_back(std::move(item));
  }
  // The drive keys, at the value's start.
  if (inVariable || offset - attribute.valueBegin > 2) return;
  for (const auto& [key, path] : latest->driveMap) {
    // Keys of other shapes in the drive map are passed over. A key "c:" is shown and inserted as
    // "C:\", and the detail keeps the map's own spelling.
    if (key.size() != 2 || key[1] != ':') continue;
    std::string drive = key;
    drive[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
    CompletionItem item;
    item.label = drive + "\\";
    item.kind = kCompletionFolder;
    item.detail = "the drive " + key + ": " + path;
    // The range runs from the value's start to the cursor, so a "c" or "c:" typed already is
    // replaced and not left in front of the drive.
    item.replace = {attribute.valueBegin, offset};
    item.newText = drive + "\\";
    items->push_back(std::move(item));
  }
}

std::vector<CompletionItem> CompleteAt(const std::string& text, const DescriptionOutline& outline,
                                       std::size_t offset, const DescriptionAnalysis* latest) {
  std::vector<CompletionItem> items;
  if (outline.InMarkup(offset)) return items;
  const TagPlace place = PlaceIn(outline, offset);
  if (place.element != kNone) {
    const Element& element = outline.Elements()[place.element];
    const std::string_view section = SectionName(outline, place.element);
    if (place.onName) {
      // A '/' right behind the '<' begins an end tag, where a name for a new element would be
      // wrong.
      if (offset == element.tagBegin + 1 && text.compare(offset, 1, "/") == 0) return items;
      // The tag being typed is already an element of the outline, so what may stand here is
      // decided by its parent, which is kNone at the top level.
      CompleteElementNames(outline, element.parent, element.Name(), &items);
      return items;
    }
    if (place.onValue) {
      // The section tags themselves and the VirtualNames entries get no value proposals; their
      // values have no fixed words.
      if (element.depth >= 1 && section == "root") {
        CompleteValue(text, *place.attribute, offset, latest, &items);
      }
      return items;
    }
    // An attribute's name, or the room between: the names the element does not have yet.
    std::unordered_set<std::string_view> present;
    for (uint32_t i = 0; i < element.attributeCount; ++i) {
      const Attribute* attribute = outline.AttributeOf(element, i);
      // The attribute under the cursor does not count as present, so its own name stays offered
      // while it is edited. Between attributes place.attribute is null, and all of them count.
      if (attribute != place.attribute) present.insert(outline.Slice(attribute->Name()));
    }
    const ByteRange replace =
        place.onAttribute ? place.attribute->Name() : ByteRange{offset, offset};
    // A name typed anew gets its equals sign and quotes; one renamed keeps its value.
    const bool withValue = !place.onAttribute || !place.attribute->hasValue;
    // The part of the text decides the vocabulary: elements below root take the attribute table,
    // entries take textid alone, and the section tags take nothing.
    if (element.depth >= 1 && section == "root") {
      AddWords(std::begin(kAttributeWords), std::end(kAttributeWords), kCompletionProperty, replace,
               present, &items, withValue ? "=\"\"" : "");
    } else if (element.depth == 1 && section == "VirtualNames" && present.count("textid") == 0) {
      static constexpr Word kTextId[] = {{"textid", "the text id hosts get, and logical paths"}};
      AddWords(std::begin(kTextId), std::end(kTextId), kCompletionProperty, replace, {}, &items,
               withValue ? "=\"\"" : "");
    }
    return items;
  }
  // A '<' just typed, no name yet: the names the holder takes.
  if (offset > 0 && text[offset - 1] == '<') {
    // The '<' itself is the place whose holder is asked for, so the search starts one byte back.
    // Nothing is typed behind it yet, and the replaced range is empty.
    CompleteElementNames(outline, outline.HolderOf(offset - 1), {offset, offset}, &items);
  }
  return items;
}

// --- hover

// The tag name of a node, as the text analysed has it.
std::string NodeName(const DescriptionAnalysis& analysis, uint32_t node) {
  const std::string& text = *analysis.text;
  // Node offsets belong to the text analysed, not to the text now, so the name must be read from
  // the analysis. A zero byte ends the name as well, since strchr also finds the terminator of its
  // list.
  const std::size_t begin = analysis.nodes[node].tag + 1;
  std::size_t end = begin;
  while (end < text.size() && std::strchr(" \t\r\n/>", text[end]) == nullptr) ++end;
  return begin < text.size() ? Printable(text.substr(begin, end - begin)) : std::string();
}

// What the levels list of the node, and for each level that does not, why.
std::string LevelLines(const DescriptionAnalysis& analysis, uint32_t node,
                       const MarkedRecord& record) {
  std::string out;
  // Bit n stands for level n: the value 3 means listed at levels 0 and 1. The first loop collects
  // the set bits, the second explains each clear one.
  const uint8_t levels = analysis.Levels(node);
  std::string listed;
  for (int level = 0; level < LevelMarks::kLevels; ++level) {
    if ((levels & (1u << level)) == 0) continue;
    if (!listed.empty()) listed += ", ";
    listed += LevelName(level);
  }
  out += "- listed at: " + (listed.empty() ? std::string("no level") : listed) + "\n";
  for (int level = 0; level < LevelMarks::kLevels; ++level) {
    if ((levels & (1u << level)) != 0) continue;
    out += "- not at " + LevelName(level) + ": ";
    // The element's own level is tested first, since it settles the matter whatever is above. An
    // element of level 1 is hidden at levels 2 and 3 by its own attr.
    if (record.accessLevel < level) {
      out += "its attr gives it the level " + LevelWord(record.accessLevel) + "\n";
      continue;
    }
    // The nearest element above that the level does not list hides it.
    uint32_t above = analysis.nodes[node].parent;
    while (above != DescriptionAnalysis::kNone &&
           (analysis.nodes[above].flags & DescriptionAnalysis::kSection) == 0 &&
           (analysis.Levels(above) & (1u << level)) != 0) {
      above = analysis.nodes[above].parent;
    }
    MarkedRecord hider;
    if (above != DescriptionAnalysis::kNone &&
        (analysis.nodes[above].flags & DescriptionAnalysis::kSection) == 0 &&
        analysis.RecordOf(above, &hider)) {
      out += "the " + NodeName(analysis, above) + " " + Code(hider.id) +
             " above it is hidden there (its level is " + LevelWord(hider.accessLevel) + ")\n";
    } else {
      // Reached when no hidden element was found above, or when it has no record to show.
      out += "a directory with its id comes first, and its children are listed for both\n";
    }
  }
  return out;
}

std::string DeviceOfType(std::string_view type) {
  for (const Word& word : kTypeWords) {
    if (type == word.word) return std::string(word.word) + " (" + word.detail + ")";
  }
  // An unknown or missing type is shown as device type 0, and the wording tells it apart from the
  // words that really mean 0.
  return Code(type) + ": no type word, device type 0";
}

HoverText HoverElement(const DescriptionOutline& outline, uint32_t index,
                       const DescriptionAnalysis* latest, const TextMatch* match) {
  HoverText hover;
  const Element& element = outline.Elements()[index];
  hover.found = true;
  hover.range = element.Marker();
  const std::string_view name = outline.Name(element);
  const std::string_view uuid = outline.Value(element, "uuid");
  std::string& md = hover.markdown;
  md = "**" + Printable(name) + "**" +
       (uuid.empty() ? std::string() : " " + Code("{" + std::string(uuid) + "}")) + "\n\n";
  md += "- device type: " + DeviceOfType(outline.Value(element, "type")) + "\n";
  // The element is of the text now and the node of the analysed one; NodeOf bridges the two. Both
  // pointers are needed, and without them the element counts as not analysed.
  const uint32_t node = latest != nullptr && match != nullptr
                            ? NodeOf(outline, index, *latest, *match)
                            : DescriptionAnalysis::kNone;
  MarkedRecord record;
  // The record holds the values as the library built them, so it is preferred to the raw
  // attributes. With a record the hover is complete here, and the lines below are for elements
  // without one.
  if (node != DescriptionAnalysis::kNone && latest->RecordOf(node, &record)) {
    md += "- path: " + (record.path.empty() ? std::string("none") : Code(record.path)) + "\n";
    if (!record.name.empty()) md += "- name: " + Code(record.name) + "\n";
    md += "- logical path: " + Code(record.logicalPath) + "\n";
    md +=
        "- text id: " + (record.textId.empty() ? std::string("none") : Code(record.textId)) + "\n";
    md += "- own level: " + LevelWord(record.accessLevel) + "\n";
    md += LevelLines(*latest, node, record);
    return hover;
  }
  // Not listed, or not analysed yet: what the text says.
  if (latest != nullptr) {
    // special_path stands in for path when it has a value; an empty one counts as missing. The
    // slot below must follow the same choice, as each attribute has its own row of variables: 0
    // for path, 3 for special_path.
    const std::string_view path = outline.Value(element, "special_path").empty()
                                      ? outline.Value(element, "path")
                                      : outline.Value(element, "special_path");
    if (!path.empty()) {
      const int slot = outline.Value(element, "special_path").empty() ? 0 : 3;
      md += "- path: " + Code(latest->Translate(uuid, Expand(*latest, slot, std::string(path)))) +
            "\n";
    }
  }
  const std::vector<uint32_t> entries = EntriesOf(outline, uuid);
  // With several entries for one uuid the first in the text is shown.
  if (!entries.empty()) {
    md += "- text id: " + Code(outline.Value(outline.Elements()[entries[0]], "textid")) + "\n";
  }
  // A node without a record was analysed and left out, and the analysis can say why. No node means
  // that the element is newer than the analysis.
  if (node != DescriptionAnalysis::kNone) {
    md += "- listed at no level: " + Printable(latest->Reason(node)) + "\n";
  } else {
    md += "- not analysed yet: the check runs once typing pauses\n";
  }
  return hover;
}

HoverText HoverAt(const std::string& text, std::size_t offset, const DescriptionAnalysis* latest) {
  HoverText hover;
  const DescriptionOutline outline(text);
  if (!IsDescriptionText(outline)) return hover;
  // The tests below go from the narrowest place to the widest: a variable inside a path value
  // first, then the section tag, the entry, the element, and last an unknown tag below root.
  const TagPlace place = CharacterPlace(outline, offset);
  if (place.element == kNone) return hover;
  const Element& element = outline.Elements()[place.element];
  const std::string_view section = SectionName(outline, place.element);
  std::optional<TextMatch> match;
  // The match is built here once and exists exactly when an analysis does; HoverElement gets both
  // or neither.
  if (latest != nullptr) match.emplace(text, *latest->text);
  if (place.onValue && section == "root") {
    const std::string_view name = outline.Slice(place.attribute->Name());
    const int slot = PathSlotOf(name);
    ByteRange range;
    // With the offset beside the variables in a path value, this test fails and the hover falls
    // through to the one for the whole element.
    if (slot >= 0 && VariableAt(text, *place.attribute, offset, &range)) {
      hover.found = true;
      hover.range = range;
      const std::string variable = text.substr(range.begin, range.end - range.begin);
      hover.markdown = "**" + Printable(variable) + "** in " + std::string(name) + "\n\n";
      if (latest == nullptr) {
        hover.markdown += "not analysed yet\n";
        return hover;
      }
      // The variable comes from the text now and the row from the analysis, so they are matched by
      // name. No offset is carried over, and an edit elsewhere does no harm.
      for (const auto& [known, expansion] : latest->variables[static_cast<std::size_t>(slot)]) {
        if (known != variable) continue;
        hover.markdown += "- expands to " + Code(expansion) +
                          "\n- after the drive map: " + Code(latest->Translate("", expansion)) +
                          "\n";
        // The whole value is expanded as it stands now, so an unsaved change to the path shows at
        // once.
        const std::string whole =
            Expand(*latest, slot, std::string(outline.Slice(place.attribute->Value())));
        hover.markdown +=
            "- the whole path: " + Code(latest->Translate(outline.Value(element, "uuid"), whole)) +
            "\n";
        return hover;
      }
      // Reached when the row has no such variable; a match has returned from inside the loop.
      hover.markdown +=
          "no path variable of " + std::string(name) + ": the path keeps it as written\n";
      return hover;
    }
  }
  if (element.depth == 0) {
    hover.found = true;
    hover.range = element.Marker();
    const std::string_view name = outline.Name(element);
    hover.markdown = "**" + Printable(name) + "** section\n";
    // The counts come from the latest analysis and may lag behind the text until the next one.
    // Without marks the hover names the section alone.
    if (name == "root" && latest != nullptr && latest->marks) {
      hover.markdown += "\nelements listed at";
      for (int level = 0; level < LevelMarks::kLevels; ++level) {
        hover.markdown += (level == 0 ? " " : ", ") + LevelName(level) + ": " +
                          std::to_string(latest->marks->Count(level));
      }
      hover.markdown += "\n";
    }
    return hover;
  }
  if (section == "VirtualNames" && element.depth == 1) {
    hover.found = true;
    hover.range = element.Marker();
    const std::string_view uuid = outline.Name(element);
    hover.markdown = "**VirtualNames entry** " + Code(uuid) +
                     "\n\n- text id: " + Code(outline.Value(element, "textid")) + "\n";
    // Several elements can share the uuid, and each gets a line, so a duplicate shows up here.
    const std::vector<uint32_t> elements = ElementsOf(outline, uuid);
    if (elements.empty()) {
      hover.markdown += "- no element of a root section has this uuid\n";
    }
    for (const uint32_t e : elements) {
      hover.markdown += "- names the " + std::string(outline.Name(outline.Elements()[e])) + " " +
                        Code("{" + std::string(uuid) + "}") + "\n";
    }
    return hover;
  }
  if (section == "root" && IsElementName(outline.Name(element))) {
    return HoverElement(outline, place.element, latest, match ? &*match : nullptr);
  }
  // Tags below root that are not one of the three element names get this note, so a misspelt name
  // is explained and not silently ignored.
  if (section == "root") {
    hover.found = true;
    hover.range = element.Marker();
    hover.markdown =
        Code(outline.Name(element)) + ": no element the library builds (dir, container, file)\n";
  }
  return hover;
}

// --- definition and references

// The uuid the offset is on: an element's uuid value in a root section, or a VirtualNames
// entry's name; empty when it is on neither.
std::string_view UuidAt(const DescriptionOutline& outline, std::size_t offset, bool* entry) {
  // *entry is written just when a uuid is returned; the callers set it to false beforehand and
  // test the uuid for empty before they use it.
  const TagPlace place = CharacterPlace(outline, offset);
  if (place.element == kNone) return {};
  const Element& element = outline.Elements()[place.element];
  const std::string_view section = SectionName(outline, place.element);
  if (place.onName && element.depth == 1 && section == "VirtualNames") {
    *entry = true;
    return outline.Name(element);
  }
  if (place.onValue && element.depth >= 1 && section == "root" &&
      outline.Slice(place.attribute->Name()) == "uuid") {
    *entry = false;
    return outline.Slice(place.attribute->Value());
  }
  return {};
}

std::vector<ByteRange> UuidRanges(const DescriptionOutline& outline, std::string_view uuid) {
  std::vector<ByteRange> ranges;
  for (const uint32_t e : ElementsOf(outline, uuid)) {
    // Find is dereferenced without a test, which holds because the uuid is not empty and
    // ElementsOf has matched it, so the attribute exists. Callers must return early for an empty
    // uuid.
    ranges.push_back(outline.Find(outline.Elements()[e], "uuid")->Value());
  }
  return ranges;
}
std::vector<ByteRange> EntryRanges(const DescriptionOutline& outline, std::string_view uuid) {
  std::vector<ByteRange> ranges;
  // An entry's uuid is its tag name, so the range is the name and not an attribute value.
  for (const uint32_t e : EntriesOf(outline, uuid)) ranges.push_back(outline.Elements()[e].Name());
  return ranges;
}

// Runs body and turns an exception into an empty result, which needs a result type that can be
// made from {}. The callers spell out their lambda's return type, because a bare return {} gives
// the compiler nothing to deduce it from.
template <typename F>
auto Guarded(F&& body) -> decltype(body()) {
  try {
    return body();
  } catch (...) {
    return {};
  }
}

}  // namespace

std::vector<CompletionItem> Complete(const std::string& text, std::size_t offset,
                                     const DescriptionAnalysis* latest, const AnalysisSettings&) {
  return Guarded([&]() -> std::vector<CompletionItem> {
    // An offset equal to the size is allowed: it is the cursor at the end of the text. Past this
    // test the helpers may index and compare at the offset without going out of range.
    if (offset > text.size()) return {};
    const DescriptionOutline outline(text);
    // An empty text may become a description: its sections are offered.
    if (!IsDescriptionText(outline) && !outline.Elements().empty()) return {};
    return CompleteAt(text, outline, offset, latest);
  });
}

HoverText Hover(const std::string& text, std::size_t offset, const DescriptionAnalysis* latest,
                const AnalysisSettings&) {
  return Guarded([&]() -> HoverText {
    if (offset > text.size()) return {};
    // HoverAt makes its own outline and tests whether the text is a description, so the offset is
    // the one thing to check here.
    return HoverAt(text, offset, latest);
  });
}

std::vector<ByteRange> Definition(const std::string& text, std::size_t offset,
                                  const DescriptionAnalysis*) {
  return Guarded([&]() -> std::vector<ByteRange> {
    const DescriptionOutline outline(text);
    if (offset > text.size() || !IsDescriptionText(outline)) return {};
    bool entry = false;
    const std::string_view uuid = UuidAt(outline, offset, &entry);
    if (uuid.empty()) return {};
    // The answer is on the other side: an entry leads to the uuid values of its elements, a uuid
    // value to the entries that name it.
    return entry ? UuidRanges(outline, uuid) : EntryRanges(outline, uuid);
  });
}

std::vector<ByteRange> References(const std::string& text, std::size_t offset,
                                  bool includeDeclaration, const DescriptionAnalysis*) {
  return Guarded([&]() -> std::vector<ByteRange> {
    const DescriptionOutline outline(text);
    if (offset > text.size() || !IsDescriptionText(outline)) return {};
    bool entry = false;
    const std::string_view uuid = UuidAt(outline, offset, &entry);
    if (uuid.empty()) return {};
    // The elements' uuids declare the id; the entries refer to it.
    std::vector<ByteRange> ranges =
        includeDeclaration ? UuidRanges(outline, uuid) : std::vector<ByteRange>();
    // Unlike a definition, the result does not depend on which side was asked: entry is not read,
    // and the entries are added either way.
    for (const ByteRange& range : EntryRanges(outline, uuid)) ranges.push_back(range);
    // The entries were appended after the elements, but a VirtualNames section may stand before
    // root; sorting by begin gives the order of the text.
    std::sort(ranges.begin(), ranges.end(),
              [](const ByteRange& a, const ByteRange& b) { return a.begin < b.begin; });
    return ranges;
  });
}

std::vector<Symbol> Symbols(const std::string& text) {
  return Guarded([&]() -> std::vector<Symbol> {
    const DescriptionOutline outline(text);
    if (!IsDescriptionText(outline)) return {};
    std::vector<Symbol> symbols;
    symbols.reserve(outline.Elements().size());
    // One symbol is pushed for each element, in the outline's order, so symbol i is element i. The
    // parent index below depends on this: an element skipped here would shift the parents of those
    // after it.
    for (uint32_t i = 0; i < outline.Elements().size(); ++i) {
      const Element& element = outline.Elements()[i];
      const std::string_view name = outline.Name(element);
      const std::string_view section = SectionName(outline, i);
      Symbol symbol;
      symbol.range = element.Range();
      symbol.selection = element.Name();
      // The outline's mark for no parent is 32 bits wide and the symbol's is a size_t, so it is
      // translated and not just copied.
      symbol.parent = element.parent == kNone ? static_cast<std::size_t>(-1) : element.parent;
      if (element.depth == 0) {
        symbol.name = std::string(name);
        symbol.kind = kSymbolNamespace;
        symbol.detail = "section";
      } else if (section == "VirtualNames" && element.depth == 1) {
        symbol.name = std::string(name);
        symbol.kind = kSymbolKey;
        symbol.detail = std::string(outline.Value(element, "textid"));
      } else {
        const std::string_view uuid = outline.Value(element, "uuid");
        // An element without a uuid would have an empty name in the list, so its tag stands in, as
        // "<dir>".
        symbol.name = uuid.empty() ? "<" + std::string(name) + ">" : std::string(uuid);
        // A tag the library does not build still gets a symbol, of the kind object, so that its
        // children keep their parent.
        symbol.kind = name == "file"        ? kSymbolFile
                      : name == "container" ? kSymbolModule
                      : name == "dir"       ? kSymbolPackage
                                            : kSymbolObject;
        // The parts are joined by spaces and left out when empty: a file of type CF without a path
        // shows "file CF".
        symbol.detail = std::string(name);
        const std::string_view type = outline.Value(element, "type");
        if (!type.empty()) symbol.detail += " " + std::string(type);
        const std::string_view path = outline.Value(element, "path");
        if (!path.empty()) symbol.detail += " " + std::string(path);
      }
      symbols.push_back(std::move(symbol));
    }
    return symbols;
  });
}

std::vector<CodeAction> CodeActions(const std::string& text, ByteRange range,
                                    const DescriptionAnalysis* latest) {
  return Guarded([&]() -> std::vector<CodeAction> {
    std::vector<CodeAction> actions;
    // The fixes come from the analysis alone, so without one, or for a text that was no
    // description, there is nothing to offer.
    if (latest == nullptr || !latest->description) return actions;
    const TextMatch match(text, *latest->text);
    for (const DescriptionAnalysis::Fix& fix : latest->fixes) {
      ByteRange at;
      // A finding whose first or last byte lies in the part edited since has no place in the text
      // now, and its fix is dropped. Ranges that merely touch the one asked about still count, so
      // an empty range at a cursor finds the fix beside it.
      if (!match.RangeToNow(latest->diagnostics[fix.diagnostic].range, &at)) continue;
      // The diagnostic's range meets the range asked about.
      if (at.end < range.begin || at.begin > range.end) continue;
      CodeAction action;
      action.title = fix.title;
      // This stays an index into the diagnostics of the analysis, so it is good just together with
      // that same analysis.
      action.diagnostic = fix.diagnostic;
      action.preferred = true;
      bool still = true;
      // All edits of a fix go in or none: the first one that fails ends the loop, and the partly
      // filled action is thrown away. fix.was runs parallel to fix.edits and holds the text each
      // edit expects to replace.
      for (std::size_t e = 0; e < fix.edits.size() && still; ++e) {
        ByteRange now;
        // Mapping alone is not enough, as a range around the changed part is widened over it. The
        // comparison makes sure that the bytes to be replaced are still those the fix was made
        // for.
        still = match.RangeToNow(fix.edits[e].first, &now) &&
                text.compare(now.begin, now.end - now.begin, fix.was[e]) == 0;
        if (still) action.edits.push_back({now, fix.edits[e].second});
      }
      if (still) actions.push_back(std::move(action));
    }
    return actions;
  });
}

}  // namespace cncfs::tool::lsp
