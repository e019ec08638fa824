#include "lsp/DescriptionFeatures.h"

namespace cncfs::tool::lsp {

std::vector<CompletionItem> Complete(const std::string&, std::size_t, const DescriptionAnalysis*,
                                     const AnalysisSettings&) {
  return {};
}

HoverText Hover(const std::string&, std::size_t, const DescriptionAnalysis*,
                const AnalysisSettings&) {
  return {};
}

std::vector<ByteRange> Definition(const std::string&, std::size_t, const DescriptionAnalysis*) {
  return {};
}

std::vector<ByteRange> References(const std::string&, std::size_t, bool,
                                  const DescriptionAnalysis*) {
  return {};
}

std::vector<Symbol> Symbols(const std::string&) {
  return {};
}

std::vector<CodeAction> CodeActions(const std::string&, ByteRange, const DescriptionAnalysis*) {
  return {};
}

}  // namespace cncfs::tool::lsp
