// SharedString: reference-counted, copy-on-write text.
#include "SharedString.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

#include "Crt.h"
#include "Memory.h"
#include "ResultCode.h"
#include "ShortTextTable.h"

namespace cncfs {

// Slot 0 compares exactly and slot 1 ignores case. Index picks the slot, so both tables must keep
// this order.
const CompareFunction CompareTable[2] = {platform::StrCmp, platform::StrICmp};
const PrefixCompareFunction PrefixCompareTable[2] = {platform::StrNCmp, platform::StrNICmp};

namespace {

// Lets the methods that take C text treat null as the empty text instead of passing it to strlen
// or strstr.
const char* OrEmpty(const char* text) {
  return text == nullptr ? "" : text;
}

// Folds every nonzero flag to 1, so a flag such as 4 or -1 cannot index past the two-entry tables.
int Index(int caseFlag) {
  return caseFlag != 0 ? 1 : 0;
}

// strlen for texts that may come from outside: false when the length does not fit 32 bits.
bool TextLength(const char* text, uint32_t* length) {
  const std::size_t n = std::strlen(text);
  // The longest length let through is 4294967294, so that length + 1, the size with the
  // terminator, still fits 32 bits. Larger sums need CheckedAdd.
  if (n > UINT32_MAX - 1) return false;
  *length = static_cast<uint32_t>(n);
  return true;
}

}  // namespace

SharedString::SharedString(uint32_t capacity) : buffer_(nullptr) {
  // The EmptyStringBuffer is shared and must never be written, so the constructor leaves before
  // the clearing below.
  if (cncfs::Allocate(&buffer_, capacity) != kOk || buffer_ == &EmptyStringBuffer) return;
  std::memset(buffer_->inlineArea, 0, kInlineCapacity);
  std::memset(buffer_->text, 0, buffer_->capacity);
}

// A constructor has no result to report, so when the text is too long or memory runs out the
// string is simply left without the text.
SharedString::SharedString(const char* text) : buffer_(nullptr) {
  text = OrEmpty(text);
  uint32_t length = 0;
  if (!TextLength(text, &length) || cncfs::Allocate(&buffer_, length + 1) != kOk) return;
  std::memcpy(buffer_->text, text, length + 1);
}

SharedString::SharedString(const SharedString& other) : buffer_(nullptr) {
  ShareInto(other.buffer_, &buffer_);
}

// Placement new builds the copy in memory the caller provides, which must be large enough and
// aligned for a SharedString. The caller also has to end the object's life by running its
// destructor, not by delete.
SharedString* SharedString::CloneInto(void* storage) const {
  return new (storage) SharedString(*this);
}

SharedString& SharedString::Assign(const SharedString& other) {
  ShareInto(other.buffer_, &buffer_);
  return *this;
}

SharedString SharedString::Adopt(StringBuffer* block) {
  return SharedString(block, AdoptTag{});
}

// The block's reference passes to the caller with its count untouched, so the caller must see to
// its release. The string stays usable without a block: Length and Capacity then give 0.
StringBuffer* SharedString::Detach() {
  StringBuffer* block = buffer_;
  buffer_ = nullptr;
  return block;
}

// Sizes the block for the text and its terminator only: 5 bytes of text ask for 6. The new block
// is filled before the old one is released, so bytes may point into this string's own text, and a
// failure leaves the string unchanged.
bool SharedString::AssignCompact(const char* bytes, uint32_t n) {
  uint32_t size = 0;
  if (!CheckedAdd(n, 1, &size)) return false;
  StringBuffer* block = nullptr;
  if (AllocateCompact(&block, size, size) != kOk) return false;
  if (n != 0) std::memcpy(block->text, bytes, n);
  block->text[n] = '\0';
  Release(&buffer_);
  buffer_ = block;
  return true;
}

// Measures all three pieces first and then allocates once: "a/", "b" and ".c" need 2 + 1 + 2 + 1 =
// 6 bytes. Null pieces count as empty. Any piece may point into this string, because its old block
// is released only after the copying.
bool SharedString::AssignJoined(const char* first, const char* second, const char* third) {
  const char* const pieces[] = {OrEmpty(first), OrEmpty(second), OrEmpty(third)};
  uint32_t lengths[3] = {};
  uint32_t n = 0;
  for (int i = 0; i < 3; ++i) {
    if (!TextLength(pieces[i], &lengths[i]) || !CheckedAdd(n, lengths[i], &n)) return false;
  }
  uint32_t size = 0;
  if (!CheckedAdd(n, 1, &size)) return false;
  StringBuffer* block = nullptr;
  if (AllocateCompact(&block, size, size) != kOk) return false;
  char* out = block->text;
  for (int i = 0; i < 3; ++i) {
    std::memcpy(out, pieces[i], lengths[i]);
    out += lengths[i];
  }
  *out = '\0';
  Release(&buffer_);
  buffer_ = block;
  return true;
}

bool SharedString::Enclose(char open, char close) {
  const uint32_t length = Length();
  // Works in place only when no other string shares the block and its physical room, not just its
  // reported capacity, takes the text, both marks and the terminator. Enclosing "abc" in brackets
  // needs 3 + 3 = 6 bytes.
  if (IsPrivate(buffer_) && buffer_->capacity == kInlineCapacity && length + 3 <= buffer_->room) {
    char* text = buffer_->text;
    // Source and target overlap by all but one byte, hence memmove. The old terminator is not
    // moved; a new one is written behind the closing mark.
    std::memmove(text + 1, text, length);
    text[0] = open;
    text[length + 1] = close;
    text[length + 2] = '\0';
    return true;
  }
  uint32_t size = 0;
  if (!CheckedAdd(length, 3, &size)) return false;
  StringBuffer* block = nullptr;
  if (AllocateCompact(&block, size, size) != kOk) return false;
  block->text[0] = open;
  // The old block is still held here, since CStr reads from it; it can be released only after this
  // copy.
  std::memcpy(block->text + 1, CStr(), length);
  block->text[length + 1] = close;
  block->text[length + 2] = '\0';
  Release(&buffer_);
  buffer_ = block;
  return true;
}

// Gives back unused room once a text is finished: one of 10 characters moves to a block asked for
// 11 bytes. Shared blocks, larger ones and those already compact are left alone. Running out of
// memory is harmless, as the string then keeps its present block.
void SharedString::Compact() {
  if (!IsPrivate(buffer_) || buffer_->capacity != kInlineCapacity ||
      buffer_->room != kInlineCapacity) {
    return;
  }
  const uint32_t length = Length();
  StringBuffer* block = nullptr;
  if (AllocateCompact(&block, length + 1, length + 1) != kOk) return;
  std::memcpy(block->text, buffer_->text, length + 1);
  Release(&buffer_);
  buffer_ = block;
}

bool SharedString::Settle(LoadArena* arena) {
  if (IsSettled()) return true;
  if (buffer_ == &EmptyStringBuffer) {
    Release(&buffer_);
    return true;
  }
  const uint32_t length = Length();
  StringBuffer* block = nullptr;
  if (AllocateCompact(&block, length + 1, buffer_->capacity, arena) != kOk) return false;
  std::memcpy(block->text, buffer_->text, length + 1);
  Release(&buffer_);
  buffer_ = block;
  return true;
}

// The length is not stored but counted at each call, so it follows whatever was written through
// MutableData. That text must therefore keep its terminator, and a zero byte inside it ends the
// string there.
uint32_t SharedString::Length() const {
  return buffer_ == nullptr ? 0 : static_cast<uint32_t>(std::strlen(buffer_->text));
}

uint32_t SharedString::Capacity() const {
  return buffer_ == nullptr ? 0 : buffer_->capacity;
}

char* SharedString::MutableData() {
  // A string without block gets the EmptyStringBuffer first, which is shared and never written,
  // so it takes a second step to a private block.
  if (MakeUnique(&buffer_) != kOk) return nullptr;
  if (buffer_->refs != 1 && MakeUnique(&buffer_) != kOk) return nullptr;
  return buffer_->text;
}

bool SharedString::Holds(const char* text) const {
  // std::less orders pointers into unrelated memory reliably, which the built-in operator does not
  // promise. The upper end is the physical room, since a compact block may report more than it
  // has.
  const std::less<const char*> before;
  return buffer_ != nullptr && !before(text, buffer_->text) &&
         before(text, buffer_->text + buffer_->room);
}

bool SharedString::Reallocate(uint32_t n) {
  // A request for 0 would yield the EmptyStringBuffer, which must not be written and whose
  // capacity of 0 would make capacity - 1 below wrap around.
  if (n == 0) n = 1;
  StringBuffer* block = nullptr;
  if (cncfs::Allocate(&block, n) != kOk) return false;
  // A text longer than the new block is cut to fit.
  uint32_t kept = Length();
  if (kept > block->capacity - 1) kept = block->capacity - 1;
  std::memcpy(block->text, CStr(), kept);
  block->text[kept] = '\0';
  Release(&buffer_);
  buffer_ = block;
  return true;
}

// Makes the string writable for n bytes, terminator included. The test uses the reported capacity,
// so callers that write afterwards rely on MakeUnique to deliver a private block with that much
// real room. On false they must not write.
bool SharedString::Reserve(uint32_t n) {
  if (buffer_ != nullptr && n <= buffer_->capacity) return MakeUnique(&buffer_) == kOk;
  return Reallocate(n);
}

// An empty string returns early and so gets no private block needlessly. Otherwise other holders
// of the block keep their text, because only a private copy is cut.
void SharedString::Clear() {
  if (IsEmpty()) return;
  if (MakeUnique(&buffer_) == kOk) buffer_->text[0] = '\0';
}

void SharedString::Append(char c) {
  const uint32_t length = Length();
  uint32_t needed = 0;
  if (!CheckedAdd(length, 2, &needed) || !Reserve(needed)) return;
  buffer_->text[length] = c;
  buffer_->text[length + 1] = '\0';
}

void SharedString::Append(const char* text) {
  text = OrEmpty(text);
  const uint32_t length = Length();
  uint32_t added = 0;
  uint32_t needed = 0;
  if (!TextLength(text, &added) || !CheckedAdd(length, added, &needed) ||
      !CheckedAdd(needed, 1, &needed)) {
    return;
  }
  // When text lies in this string's own block, as in s.Append(s.CStr()), this copy adds a
  // reference. Reserve must then move to another block while the old one stays readable until the
  // method returns; without it the memcpy could read freed memory.
  const SharedString keep = Holds(text) ? *this : SharedString();
  if (!Reserve(needed)) return;
  std::memcpy(buffer_->text + length, text, added + 1);
}

// Takes exactly n bytes, which need no terminator of their own. The bytes may be part of this
// string's text, kept alive by the extra reference as in Append. If memory runs out, the old text
// stays.
void SharedString::AssignBytes(const char* buffer, uint32_t n) {
  uint32_t needed = 0;
  if (!CheckedAdd(n, 1, &needed)) return;
  const SharedString keep = Holds(buffer) ? *this : SharedString();
  if (!Reserve(needed)) return;
  std::memmove(buffer_->text, buffer, n);
  buffer_->text[n] = '\0';
}

int SharedString::Compare(const SharedString& other, int caseFlag) const {
  return CompareTable[Index(caseFlag)](CStr(), other.CStr());
}

int SharedString::Compare(const char* text, int caseFlag) const {
  return CompareTable[Index(caseFlag)](CStr(), OrEmpty(text));
}

// The length test settles texts that are too short before any comparison. A null or empty text is
// a prefix of every string.
bool SharedString::StartsWith(const char* text, int caseFlag) const {
  text = OrEmpty(text);
  const std::size_t n = std::strlen(text);
  if (Length() < n) return false;
  return PrefixCompareTable[Index(caseFlag)](CStr(), text, n) == 0;
}

// The result is a byte index counted from 0, or -1 when there is no hit: the last '/' in "a/b/c"
// is at 3.
int32_t SharedString::FindLast(char c) const {
  if (IsEmpty()) return -1;
  const char* hit = std::strrchr(CStr(), c);
  return hit == nullptr ? -1 : static_cast<int32_t>(hit - CStr());
}

// Returns 0 when something was replaced, 1 when nothing was, including an empty pattern or a size
// that overflows, and kOutOfMemory when the block cannot be had.
int32_t SharedString::ReplaceAll(const SharedString& from, const SharedString& to) {
  // Copies, so that either argument may be this string itself or share its block.
  const SharedString pattern(from);
  const SharedString replacement(to);
  if (IsEmpty() || pattern.IsEmpty()) return 1;
  const char* needle = pattern.CStr();
  const uint32_t fromLength = pattern.Length();
  const uint32_t toLength = replacement.Length();

  uint32_t count = 0;
  for (const char* hit = std::strstr(CStr(), needle); hit != nullptr;
       hit = std::strstr(hit + fromLength, needle)) {
    ++count;
  }
  if (count == 0) return 1;
  // An upper bound that ignores the removed text, so the intermediate states fit as well.
  // Replacing "." by "--" in "a.b.c" reserves 2 * 2 + 5 + 1 = 10 bytes, while the result takes 8.
  uint32_t needed = 0;
  if (!CheckedMultiply(count, toLength, &needed) || !CheckedAdd(needed, Length(), &needed) ||
      !CheckedAdd(needed, 1, &needed)) {
    return 1;
  }
  if (!Reserve(needed)) return kOutOfMemory;

  bool replaced = false;
  char* text = buffer_->text;
  for (char* hit = std::strstr(text, needle); hit != nullptr; hit = std::strstr(hit, needle)) {
    char* rest = hit + fromLength;
    std::memmove(hit + toLength, rest, std::strlen(rest) + 1);
    std::memcpy(hit, replacement.CStr(), toLength);
    // The search goes on behind the inserted text, so a replacement that contains the pattern is
    // not replaced again.
    hit += toLength;
    replaced = true;
  }
  return replaced ? 0 : 1;
}

SharedString SharedString::ToLower() const {
  if (IsEmpty()) return *this;
  // The copy is a new block of this string's own, written in place within its room.
  SharedString lowered(CStr());
  // If the copy could not be allocated it has no private block, and nothing may be written.
  if (IsPrivate(lowered.buffer_)) platform::StrLwr(lowered.buffer_->text);
  return lowered;
}

// A negative count means up to the end, and a larger one is cut: position 1 and count 10 in
// "hello" give "ello". The whole text comes back sharing this block instead of being copied.
SharedString SharedString::Substring(int32_t position, int32_t count) const {
  const uint32_t length = Length();
  // A negative position compares as a huge one and gives the empty string.
  const auto start = static_cast<uint32_t>(position);
  if (start > length) return SharedString();
  uint32_t taken = count < 0 ? length - start : static_cast<uint32_t>(count);
  if (taken > length - start) taken = length - start;
  if (taken == length) return *this;
  SharedString piece;
  piece.AssignBytes(CStr() + start, taken);
  return piece;
}

// Gives the text between the first open and the first close found from there on: "a[b]c" with "["
// and "]" gives "b". If either is not found the result is empty.
SharedString SharedString::Between(const char* open, const char* close) const {
  if (IsEmpty()) return *this;
  open = OrEmpty(open);
  close = OrEmpty(close);
  const char* first = std::strstr(CStr(), open);
  if (first == nullptr) return SharedString();
  const char* last = std::strstr(first, close);
  const char* begin = first + std::strlen(open);
  if (last == nullptr || last < begin) return SharedString();
  SharedString piece;
  piece.AssignBytes(begin, static_cast<uint32_t>(last - begin));
  return piece;
}

// The first character takes no part, and the terminator adds one last multiplication: "ab" gives
// 98 * 65599 = 6428702. The cast through signed char keeps the value the same on platforms where
// char is unsigned.
uint32_t SharedString::Hash() const {
  if (IsEmpty()) return 0;
  uint32_t h = 0;
  for (const char* p = CStr() + 1;; ++p) {
    h = h * 65599u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    if (*p == '\0') break;
  }
  return h;
}

int32_t SharedString::Save(OutputStream& out) const {
  const uint32_t n = Length() + 1;
  // The result is that of the last transfer; a failed write also shows in GetError.
  static_cast<void>(WriteUInt32(out, Capacity()));
  static_cast<void>(WriteUInt32(out, n));
  return out.Write(CStr(), static_cast<int32_t>(n));
}

int32_t SharedString::Load(InputStream& in) {
  uint32_t capacity = 0;
  uint32_t n = 0;
  // Bytes the stream does not deliver read as 0; the result is that of the last read.
  static_cast<void>(ReadUInt32(in, &capacity));
  int32_t result = ReadUInt32(in, &n);
  // A stored capacity beyond what the stream still holds is not taken at its word: the block only
  // has to hold the text that can really arrive.
  if (capacity > kInlineCapacity) {
    const uint32_t available = in.Available();
    if (capacity > available) capacity = std::max<uint32_t>(std::min(n, available), 1);
  }
  Release(&buffer_);
  // Nothing stored (as past the end of the data), or the empty text of a string without block:
  // the string stays on the EmptyStringBuffer, so that it saves again as it was stored.
  if (capacity == 0 && n <= 1) {
    if (cncfs::Allocate(&buffer_, 0) != kOk) return kOutOfMemory;
    if (n == 0) return result;
    char terminator = '\0';
    result = in.Read(&terminator, 1);
    return result > 0 && terminator != '\0' ? kNotLoaded : result;
  }
  // A short text of a document being read may share the block of an equal recent text.
  if (capacity <= kInlineCapacity && n >= 2 && n <= ShortTextTable::kLongest + 1 &&
      ShortTextTable::IsOn()) {
    char bytes[ShortTextTable::kLongest + 1];
    result = in.Read(bytes, static_cast<int32_t>(n));
    if (result == static_cast<int32_t>(n) && bytes[n - 1] == '\0' && std::strlen(bytes) == n - 1) {
      buffer_ = ShortTextTable::Make(bytes, n - 1);
      return buffer_ != nullptr ? result : kOutOfMemory;
    }
    // Cut short or without its terminator: kept as the steps below keep such a text.
    if (AllocateCompact(&buffer_, n, 1) != kOk) return kOutOfMemory;
    const uint32_t got = result > 0 ? static_cast<uint32_t>(result) : 0;
    std::memcpy(buffer_->text, bytes, got);
    if (got < n) {
      buffer_->text[got] = '\0';
      return result;
    }
    buffer_->text[n - 1] = '\0';
    return kNotLoaded;
  }
  // A stored capacity up to 256 (0 included) comes back as the inline capacity; the block is
  // compact, with room for the stored text only. A text longer than the block is cut.
  if (capacity <= kInlineCapacity) {
    const uint32_t room = n == 0 ? 1 : (n < kInlineCapacity ? n : kInlineCapacity);
    if (AllocateCompact(&buffer_, room, 1) != kOk) return kOutOfMemory;
  } else if (cncfs::Allocate(&buffer_, capacity) != kOk) {
    return kOutOfMemory;
  }
  char* text = buffer_->text;
  if (n == 0) {
    text[0] = '\0';
    return result;
  }
  const uint32_t room = buffer_->room;
  const uint32_t asked = n < room ? n : room;
  result = in.Read(text, static_cast<int32_t>(asked));
  const uint32_t got = result > 0 ? static_cast<uint32_t>(result) : 0;
  if (got < asked) {
    text[got] = '\0';  // the data ended inside the text
    return result;
  }
  if (asked < n || text[asked - 1] != '\0') {
    text[asked - 1] = '\0';
    return kNotLoaded;
  }
  return result;
}

}  // namespace cncfs
