// Result codes of the library: 0 is success, the others name what went wrong.
//
// The shape of a result above this layer: a function whose only failure is that memory ran out
// returns bool, true on success; one that can fail in more than one way, or passes on a code it
// was given, returns one of these codes, kOk on success. The stream form's Load(InputStream&)
// returns a code throughout, as its whole family does, and the values fixed elsewhere stay as
// they are: the tree's codes, the parser's results, the stream codes and the exported functions'
// results. Either shape is [[nodiscard]]; a caller with no use for a result discards it with
// static_cast<void> and says why.
#pragma once

#include <cstdint>

namespace cncfs {

constexpr int32_t kOk = 0;

// Not loaded, nothing to list, or the state object a loader fills is missing.
constexpr int32_t kNotLoaded = -1;
// Memory ran out (storage blocks, CopyStream's buffer).
constexpr int32_t kOutOfMemory = -2;
// A storage block is not shared, so there is nothing to copy.
constexpr int32_t kNothingToCopy = -29;
// The XML text reader reported a syntax error or ran out of stack.
constexpr int32_t kXmlReadFailed = -1500;
// The description file cannot be opened; the tree cursor is not on a directory.
constexpr int32_t kCannotOpen = -1502;
// A semantic error in the description.
constexpr int32_t kSemanticError = -1505;

// Error codes that streams record and GetError reports.
constexpr int32_t kStreamOpenFailed = 3;
constexpr int32_t kStreamSeekFailed = 4;
constexpr int32_t kStreamReadFailed = 5;
constexpr int32_t kStreamWriteFailed = 6;
// The stream has no state: its state record could not be allocated, or it is not open.
constexpr int32_t kStreamNoState = -23;

}  // namespace cncfs
