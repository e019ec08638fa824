// What the check and the library say of one version of a description's text, made on the
// server's worker thread and read by the thread that answers requests.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "common/DescriptionCheck.h"

namespace cncfs::tool::lsp {

struct ByteRange {  // byte offsets into one text
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct AnalysisSettings {
  std::string driveMapPath;  // empty: the library's built-in table
};

// What the check and the library say of one version of a text. Immutable once made; shared between
// the worker thread that makes it and the thread that answers requests.
class DescriptionAnalysis;

// Checks text as `cncfs check` checks the same bytes saved as a .xml file, loads it into the
// library and asks it at levels 0-3. The library's state is process-wide, so Analyze serialises
// its use of the library itself, and may be called from any thread. cancelled: polled between
// stages and inside long walks; when it becomes true Analyze returns null soon.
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
  Finding::Severity severity;  // the server maps kError to 1, kWarning to 2, kNote to 3
  std::string message;         // FindingMessage(finding), exactly
  std::string code;            // a short stable word for the kind, e.g. "unknown-attribute"
};
const std::vector<Diagnostic>& Diagnostics(const DescriptionAnalysis&);  // in check's order

}  // namespace cncfs::tool::lsp
