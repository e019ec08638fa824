#include "lsp/DescriptionFeatures.h"

namespace cncfs::tool::lsp {}  // namespace cncfs::tool::lsp
