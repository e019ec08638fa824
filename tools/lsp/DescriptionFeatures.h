// What the server answers about a description: completion, hover, definition, references, the
// outline and quick fixes, each from the text as the editor holds it now and the newest finished
// analysis of the document. Ranges are byte offsets into that text.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "lsp/DescriptionAnalysis.h"

namespace cncfs::tool::lsp {

// text: the document as the editor holds it now (it may be newer than the latest analysis);
// latest: the newest finished analysis of this document, or null. The functions never throw (they
// catch and return empty) and take no lock the worker holds for long.
struct CompletionItem {
  std::string label;
  int kind = 0;  // LSP CompletionItemKind
  std::string detail;
  std::string documentation;
  ByteRange replace;
  std::string newText;
};
std::vector<CompletionItem> Complete(const std::string& text, std::size_t offset,
                                     const DescriptionAnalysis* latest, const AnalysisSettings&);

struct HoverText {
  bool found = false;
  std::string markdown;
  ByteRange range;
};
HoverText Hover(const std::string& text, std::size_t offset, const DescriptionAnalysis* latest,
                const AnalysisSettings&);

std::vector<ByteRange> Definition(const std::string& text, std::size_t offset,
                                  const DescriptionAnalysis*);
std::vector<ByteRange> References(const std::string& text, std::size_t offset,
                                  bool includeDeclaration, const DescriptionAnalysis*);

struct Symbol {
  std::string name;
  std::string detail;
  int kind = 0;  // LSP SymbolKind
  ByteRange range;
  ByteRange selection;
  std::size_t parent = static_cast<std::size_t>(-1);
};
std::vector<Symbol> Symbols(const std::string& text);  // pre-order; parent = index in the vector

struct TextEdit {
  ByteRange range;
  std::string newText;
};
struct CodeAction {
  std::string title;
  std::vector<TextEdit> edits;
  std::size_t diagnostic;  // index into Diagnostics(latest), or -1
  bool preferred = false;
};
std::vector<CodeAction> CodeActions(const std::string& text, ByteRange range,
                                    const DescriptionAnalysis* latest);

}  // namespace cncfs::tool::lsp
