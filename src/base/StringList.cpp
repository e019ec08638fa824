/*
 * Cuts a string at each separator match, scanning once from left to right without overlaps, and
 * lists the pieces in order, empty ones included.
 */
#include "StringList.h"

#include <cstring>

namespace cncfs {

StringList SharedString::Split(const SharedString& separator, int caseFlag) const {
  StringList pieces;
  const uint32_t length = Length();
  const uint32_t width = separator.Length();
  // Split has no way to tell that memory ran out: a piece the list cannot take is missing.
  if (length == 0 || width == 0) {
    // An empty separator must not reach the loop: a match of width 0 would never advance position.
    static_cast<void>(pieces.Append(*this));
    return pieces;
  }
  const PrefixCompareFunction compare = PrefixCompareTable[caseFlag != 0 ? 1 : 0];
  const char* text = CStr();
  bool cut = false;
  uint32_t start = 0;
  uint32_t position = 0;
  while (position < length) {
    if (compare(text + position, separator.CStr(), width) == 0) {
      SharedString piece;
      piece.AssignBytes(text + start, position - start);
      static_cast<void>(pieces.Append(piece));
      cut = true;
      // Skips the whole separator, so "aaa" split at "aa" gives "" and "a".
      position += width;
      start = position;
    } else {
      ++position;
    }
  }
  if (!cut) {
    static_cast<void>(pieces.Append(*this));
    return pieces;
  }
  SharedString rest;
  // After a trailing separator start equals length, so "a,b," ends with an empty third piece.
  rest.AssignBytes(text + start, length - start);
  static_cast<void>(pieces.Append(rest));
  return pieces;
}

}  // namespace cncfs
