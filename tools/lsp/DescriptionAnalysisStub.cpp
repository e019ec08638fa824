// A plain stand-in for the analysis and the features, so that the server links and publishes the
// check's findings before the full ones are built: the check of the text saved as a .xml file,
// each finding's range the tag name at its line and column, and an outline of the start tags.
// The full implementation replaces this file.
#include <mutex>

#include "common/FindingWriter.h"
#include "common/InputFile.h"
#include "lsp/DescriptionAnalysis.h"
#include "lsp/DescriptionFeatures.h"

namespace cncfs::tool::lsp {

// What Analyze hands out and the accessors below read back. Analyze fills it once and returns it
// as a pointer to const, so later readers share it unchanged. The diagnostics' ranges are byte
// offsets into this same text, which is why the two are kept together.
class DescriptionAnalysis {
 public:
  std::shared_ptr<const std::string> text;
  bool description = false;
  std::vector<Diagnostic> diagnostics;
};

namespace {

// White space and '=' end a name as '>' and '/' do, so one scan stops after "dir" in "<dir uuid=",
// "<dir>" and "<dir/>" alike.
bool NameByte(char c) {
  return c != '>' && c != '/' && c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '=';
}

// The offset of line and column (from 1, in bytes) in text.
std::size_t OffsetOf(const std::string& text, int32_t line, int32_t column) {
  std::size_t at = 0;
  for (int32_t l = 1; l < line && at < text.size(); ++l) {
    const std::size_t feed = text.find('\n', at);
    at = feed == std::string::npos ? text.size() : feed + 1;
  }
  const std::size_t offset = at + static_cast<std::size_t>(column > 0 ? column - 1 : 0);
  return offset < text.size() ? offset : text.size();
}

// Whether the first element of the text is root or VirtualNames.
bool TopLevelIsDescription(const std::string& text) {
  for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
    // Only a '<' followed by '?' or '!' is passed over; the first other one decides the answer,
    // whatever comes after it.
    if (at + 1 < text.size() && (text[at + 1] == '?' || text[at + 1] == '!')) continue;
    std::size_t end = at + 1;
    while (end < text.size() && NameByte(text[end])) ++end;
    const std::string name = text.substr(at + 1, end - at - 1);
    return name == "root" || name == "VirtualNames";
  }
  return false;
}

}  // namespace

std::shared_ptr<const DescriptionAnalysis> Analyze(std::shared_ptr<const std::string> text,
                                                   const AnalysisSettings& settings,
                                                   const std::atomic<bool>* cancelled) {
  // One mutex for the whole process: the check runs for one text at a time, and a second caller
  // waits at the lock below.
  static std::mutex library;
  try {
    auto analysis = std::make_shared<DescriptionAnalysis>();
    analysis->text = text;
    analysis->description = TopLevelIsDescription(*text);
    // A text that is no description gets a result without diagnostics, not null, and gets it
    // before the lock, so it neither waits for another check nor writes a copy.
    if (!analysis->description) return analysis;
    std::lock_guard<std::mutex> lock(library);
    // The flag is read once the lock is held, as the wait for it may have been long enough for the
    // caller to give up.
    if (cancelled != nullptr && cancelled->load()) return nullptr;
    TemporaryCopy copy;
    std::string error;
    if (!copy.Write(*text, ".xml", &error)) return nullptr;
    const CheckReport report = CheckDescription(
        copy.Path(), false, settings.driveMapPath.empty() ? nullptr : &settings.driveMapPath);
    // A second look after the check: a caller that has given up meanwhile gets null, not findings.
    if (cancelled != nullptr && cancelled->load()) return nullptr;
    for (const Finding& finding : report.findings) {
      Diagnostic diagnostic;
      // A finding at the '<' of "<dir uuid=", at offset 10, moves begin to 11 and runs end to 14,
      // so the range is the name "dir". A finding without a line keeps an empty range.
      std::size_t begin = OffsetOf(*text, finding.line, finding.column);
      std::size_t end = begin;
      if (finding.line > 0 && end < text->size() && (*text)[end] == '<') begin = ++end;
      while (finding.line > 0 && end < text->size() && NameByte((*text)[end])) ++end;
      diagnostic.range = {begin, end};
      diagnostic.severity = finding.severity;
      diagnostic.message = FindingMessage(finding);
      diagnostic.code = SeverityName(finding.severity);
      analysis->diagnostics.push_back(std::move(diagnostic));
    }
    return analysis;
  } catch (...) {
    // A cancelled run, a failed copy and an exception look the same to the caller: null.
    return nullptr;
  }
}

const std::string& AnalysedText(const DescriptionAnalysis& analysis) {
  return *analysis.text;
}

bool IsDescription(const DescriptionAnalysis& analysis) {
  return analysis.description;
}

const std::vector<Diagnostic>& Diagnostics(const DescriptionAnalysis& analysis) {
  return analysis.diagnostics;
}

std::vector<CompletionItem> Complete(const std::string&, std::size_t, const DescriptionAnalysis*,
                                     const AnalysisSettings&) {
  return {};
}

HoverText Hover(const std::string&, std::size_t, const DescriptionAnalysis*,
                const AnalysisSettings&) {
  return {};
}

namespace {

// The uuid at offset: a uuid attribute's value (*entry false) or the name of a tag after the
// VirtualNames section begins (*entry true); empty for none.
std::string UuidAt(const std::string& text, std::size_t offset, bool* entry) {
  const std::size_t names = text.find("<VirtualNames");
  // rfind takes in a '<' at offset itself, so this is the tag the offset is in or the last one
  // before it.
  const std::size_t tag = text.rfind('<', offset);
  if (tag == std::string::npos) return "";
  std::size_t end = tag + 1;
  while (end < text.size() && NameByte(text[end])) ++end;
  // tag > names leaves out the VirtualNames tag itself. The offset just past the name's last byte
  // still counts, as a cursor does right after a word.
  if (names != std::string::npos && tag > names && offset > tag && offset <= end) {
    *entry = true;
    return text.substr(tag + 1, end - tag - 1);
  }
  const std::size_t open = text.rfind("uuid=\"", offset);
  // A uuid that begins before the nearest '<' belongs to an earlier tag. The 6 used below is the
  // length of the searched text, up to and with its opening quote.
  if (open == std::string::npos || open < tag) return "";
  const std::size_t close = text.find('"', open + 6);
  if (close == std::string::npos || offset < open + 6 || offset > close) return "";
  *entry = false;
  return text.substr(open + 6, close - open - 6);
}

// The uuid attribute values that are uuid, and the VirtualNames entries named by it.
std::vector<ByteRange> UuidValues(const std::string& text, const std::string& uuid) {
  std::vector<ByteRange> ranges;
  const std::string value = "uuid=\"" + uuid + "\"";
  // Both quotes are part of what is searched, so "a1" is not found inside "a12"; the range leaves
  // them out.
  for (std::size_t at = text.find(value); at != std::string::npos; at = text.find(value, at + 1)) {
    ranges.push_back({at + 6, at + 6 + uuid.size()});
  }
  return ranges;
}
std::vector<ByteRange> Entries(const std::string& text, const std::string& uuid) {
  std::vector<ByteRange> ranges;
  const std::size_t names = text.find("<VirtualNames");
  if (names == std::string::npos) return ranges;
  const std::string tag = "<" + uuid;
  for (std::size_t at = text.find(tag, names); at != std::string::npos;
       at = text.find(tag, at + 1)) {
    // The byte after the name must end it, so "<a1" is not taken from "<a12>". End tags do not
    // match, as a '/' follows their '<'.
    const std::size_t end = at + tag.size();
    if (end < text.size() && !NameByte(text[end])) ranges.push_back({at + 1, end});
  }
  return ranges;
}

}  // namespace

std::vector<ByteRange> Definition(const std::string& text, std::size_t offset,
                                  const DescriptionAnalysis*) {
  bool entry = false;
  const std::string uuid = UuidAt(text, offset, &entry);
  if (uuid.empty()) return {};
  // The jump goes to the other side: from an entry to the uuid values, from a uuid value to the
  // entries.
  return entry ? UuidValues(text, uuid) : Entries(text, uuid);
}

std::vector<ByteRange> References(const std::string& text, std::size_t offset,
                                  bool includeDeclaration, const DescriptionAnalysis*) {
  bool entry = false;
  const std::string uuid = UuidAt(text, offset, &entry);
  if (uuid.empty()) return {};
  std::vector<ByteRange> ranges =
      includeDeclaration ? UuidValues(text, uuid) : std::vector<ByteRange>();
  for (const ByteRange& range : Entries(text, uuid)) ranges.push_back(range);
  return ranges;
}

std::vector<Symbol> Symbols(const std::string& text) {
  std::vector<Symbol> symbols;
  if (!TopLevelIsDescription(text)) return symbols;
  try {
    // Indices into symbols, not pointers, as the vector may move its elements when it grows. The
    // last one is the innermost element still open.
    std::vector<std::size_t> open;
    for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
      const std::size_t close = text.find('>', at);
      if (close == std::string::npos) break;
      if (at + 1 < text.size() && (text[at + 1] == '?' || text[at + 1] == '!')) continue;
      if (at + 1 < text.size() && text[at + 1] == '/') {
        if (!open.empty()) {
          // An end tag closes the innermost open element without a look at its name; with none
          // open it is passed over.
          symbols[open.back()].range.end = close + 1;
          open.pop_back();
        }
        continue;
      }
      std::size_t end = at + 1;
      while (end < text.size() && NameByte(text[end])) ++end;
      Symbol symbol;
      symbol.name = text.substr(at + 1, end - at - 1);
      symbol.kind = 2;  // Module
      // The range is the start tag alone until the end tag is met; an element left open keeps it
      // so.
      symbol.range = {at, close + 1};
      symbol.selection = {at + 1, end};
      symbol.parent = open.empty() ? static_cast<std::size_t>(-1) : open.back();
      symbols.push_back(std::move(symbol));
      if (text[close - 1] != '/') open.push_back(symbols.size() - 1);
    }
  } catch (...) {
    return {};
  }
  return symbols;
}

std::vector<CodeAction> CodeActions(const std::string&, ByteRange, const DescriptionAnalysis*) {
  return {};
}

}  // namespace cncfs::tool::lsp
