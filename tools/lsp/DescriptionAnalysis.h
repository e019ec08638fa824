// What the check and the library say of one version of a description's text, as an editor holds
// it: check's findings as diagnostics with the ranges they concern, and, for each node, which of
// the access levels 0 to 3 list it and the record they get, or why none does. Made on the
// language server's worker thread, read by the thread that answers the editor's requests.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/DescriptionCheck.h"
#include "common/LevelMarks.h"
#include "common/LibraryClient.h"

namespace cncfs::tool::lsp {

struct ByteRange {
  std::size_t begin = 0;
  std::size_t end = 0;
};  // byte offsets into one text

struct AnalysisSettings {
  std::string driveMapPath;  // empty: the library's built-in table
};

// What the check and the library say of one version of a text. Immutable once made; shared
// between the worker thread that makes it and the thread that answers requests.
class DescriptionAnalysis;

// Checks text as `cncfs check` checks the same bytes saved as a .xml file, loads it into the
// library and asks it at levels 0–3. The library's state is process-wide, so Analyze serialises
// its use of the library itself (a mutex), and may be called from any thread. cancelled (may be
// null): polled between stages and inside long walks; when it becomes true Analyze returns null
// soon. When the check cannot run at all (no temporary file, no memory), the analysis holds one
// error that says why, on the text's start.
std::shared_ptr<const DescriptionAnalysis> Analyze(std::shared_ptr<const std::string> text,
                                                   const AnalysisSettings& settings,
                                                   const std::atomic<bool>* cancelled);
// The text the analysis was made of.
const std::string& AnalysedText(const DescriptionAnalysis&);
// False when the text's top level holds neither "root" nor "VirtualNames": no diagnostics, empty
// answers.
bool IsDescription(const DescriptionAnalysis&);

struct Diagnostic {
  ByteRange range;             // into AnalysedText: the node's tag name or the attribute concerned
  Finding::Severity severity;  // core maps kError→1, kWarning→2, kNote→3 (Information)
  std::string message;         // FindingMessage(finding), exactly
  std::string code;            // a short stable word for the kind, e.g. "unknown-attribute"
};
const std::vector<Diagnostic>& Diagnostics(const DescriptionAnalysis&);  // in check's order

// The word of a finding's kind, as Diagnostic::code has it.
const char* FindingCode(Finding::Kind kind);

// The bytes the analysis holds on the heap, besides the text it shares.
std::size_t AnalysisBytes(const DescriptionAnalysis&);

// The analysis itself, as the feature functions read it. Kept compact, a few dozen bytes a node:
// a large description has hundreds of thousands of them.
class DescriptionAnalysis {
 public:
  static constexpr uint32_t kNone = static_cast<uint32_t>(-1);
  // The path attributes, in the order of the element's path slots.
  static constexpr std::array<const char*, 5> kPathAttributes = {
      "path", "input_path", "output_path", "special_path", "def_path"};

  // A node the check was handed, in the order of the text.
  struct Node {
    uint32_t tag = kNone;        // the offset of its '<' in the text
    uint32_t parent = kNone;     // kNone for a section
    const char* uuid = nullptr;  // its first uuid attribute, as the check read it
    uint32_t uuidLength = 0;
    uint32_t reason = kNone;  // why no level lists it, in reasons; kNone when one does
    uint8_t flags = 0;
    std::string_view Uuid() const { return {uuid != nullptr ? uuid : "", uuidLength}; }
  };
  enum NodeFlags : uint8_t { kBuilt = 1, kOwnError = 2, kSection = 4 };

  // A "did you mean" fix of a diagnostic: the bytes at each range become newText.
  struct Fix {
    std::size_t diagnostic = 0;
    std::string title;
    std::vector<std::pair<ByteRange, std::string>> edits;
    std::vector<std::string> was;  // what each range held in the text analysed
  };

  std::shared_ptr<const std::string> text;
  bool description = false;
  bool loaded = false;  // the library loaded the text
  std::vector<Diagnostic> diagnostics;
  std::vector<Fix> fixes;
  std::vector<Node> nodes;
  std::optional<LevelMarks> marks;
  IdTable reasons;
  // The drive map's entries, in its order, and for each path attribute the variables it
  // expands and what to, as the library expands them.
  std::vector<std::pair<std::string, std::string>> driveMap;
  std::array<std::vector<std::pair<std::string, std::string>>, 5> variables;

  // The node whose '<' is at offset of the text; kNone when none is.
  uint32_t NodeAt(std::size_t offset) const;
  // The nodes of this uuid, in the order of the text.
  std::vector<uint32_t> NodesOf(std::string_view uuid) const;
  // The record the lowest level that lists the node gets; false when none lists it.
  bool RecordOf(uint32_t node, MarkedRecord* record) const;
  // Levels that list the node, a bit each.
  uint8_t Levels(uint32_t node) const { return marks ? marks->Levels(node) : 0; }
  std::string_view Reason(uint32_t node) const {
    return nodes[node].reason == kNone ? std::string_view() : reasons[nodes[node].reason];
  }
  // The path the drive map makes of a stored path (after its variables), as the library's
  // translation makes it for an element of that uuid.
  std::string Translate(std::string_view uuid, std::string path) const;

  // Set up by Analyze.
  void IndexUuids();
  TextPool uuidCopies;              // the uuids that are not as the text has them
  std::vector<uint32_t> uuidSlots;  // open addressing: the first node of each uuid
  std::vector<uint32_t> sameUuid;   // the next node of the same uuid
};

}  // namespace cncfs::tool::lsp
