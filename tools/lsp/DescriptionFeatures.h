// What the language server answers of a description: completion, hover, definition, references,
// document symbols and code actions. Each works on the text as the editor holds it now and the
// newest finished analysis of the document, which may be of an older text: an element of the
// text is matched to the analysis's node by where it is in what the two texts share at their
// beginning and end, else by its uuid and its place among the elements of that uuid.
// The functions never throw (they catch and answer empty) and take no lock.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "lsp/DescriptionAnalysis.h"

namespace cncfs::tool::lsp {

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
