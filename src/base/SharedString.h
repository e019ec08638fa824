// SharedString: the library's one text type. 8-bit text with a NUL terminator in a
// reference-counted StringBuffer; copies share the block and writing first makes it private.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "Stream.h"
#include "StringBuffer.h"

namespace cncfs {

class LoadArena;
class StringList;

// Comparison functions indexed by a case flag: 0 case-sensitive, 1 case-insensitive.
using CompareFunction = int (*)(const char*, const char*);
using PrefixCompareFunction = int (*)(const char*, const char*, std::size_t);
extern const CompareFunction CompareTable[2];
extern const PrefixCompareFunction PrefixCompareTable[2];

class SharedString {
 public:
  // Left-justify bit of AppendPadded's flags.
  static constexpr uint32_t kLeftJustify = 0x1;

  // An empty string without block, which reads as the EmptyStringBuffer does. Making and dropping
  // one touches no shared count: the readers of a load make and drop several per element.
  SharedString() : buffer_(nullptr) {}
  // An empty string with room for capacity bytes (the EmptyStringBuffer for 0).
  explicit SharedString(uint32_t capacity);
  // A copy of text; null is taken as the empty text.
  SharedString(const char* text);  // NOLINT(google-explicit-constructor): strings from literals
  SharedString(const SharedString& other);
  SharedString& operator=(const SharedString& other) { return Assign(other); }
  // Takes the other string's block; the other string is left without block (the empty text).
  SharedString(SharedString&& other) noexcept : buffer_(other.buffer_) { other.buffer_ = nullptr; }
  SharedString& operator=(SharedString&& other) noexcept {
    if (this != &other) {
      Release(&buffer_);
      buffer_ = other.buffer_;
      other.buffer_ = nullptr;
    }
    return *this;
  }
  // Takes over one reference to block (null gives a string without block).
  static SharedString Adopt(StringBuffer* block);

  // Stream form: capacity, n = Length + 1, then the n bytes of text and terminator, each one
  // transfer. Load returns the last read's result, or -1 when the stored text does not fit its
  // block or lacks its terminator (the string keeps what fits, terminated; the read asks only for
  // what fits), or kOutOfMemory when its block cannot be allocated (the string is empty).
  [[nodiscard]] virtual int32_t Load(InputStream& in);
  [[nodiscard]] virtual int32_t Save(OutputStream& out) const;
  virtual ~SharedString() { Release(&buffer_); }
  // Constructs, in storage of the caller, a string that shares this one's block.
  virtual SharedString* CloneInto(void* storage) const;
  // h = h * 65599 + c over the bytes from the second one up to and including the terminator,
  // each taken as a signed byte; 0 for the empty string.
  virtual uint32_t Hash() const;

  SharedString& Assign(const SharedString& other);

  uint32_t Length() const;
  uint32_t Capacity() const;
  // Inline: the readers of a load ask for the text of nearly every string they touch.
  const char* CStr() const { return buffer_ == nullptr ? "" : buffer_->text; }
  [[nodiscard]] bool IsEmpty() const { return buffer_ == nullptr || buffer_->text[0] == '\0'; }
  // The text, writable after the block was made private; null when memory ran out.
  char* MutableData();
  // Hands the block, with this string's reference, to the caller; the string is left without
  // block.
  StringBuffer* Detach();

  // Replaces the text by n bytes from bytes (which must not point into this string's block),
  // followed by a terminator, in a compact block that reports the capacity appending them one by
  // one gives: 256 up to 255 bytes, n + 1 beyond. False, with the string unchanged, when the block
  // cannot be allocated.
  [[nodiscard]] bool AssignCompact(const char* bytes, uint32_t n);
  // AssignCompact of the three texts one after the other.
  [[nodiscard]] bool AssignJoined(const char* first, const char* second, const char* third);
  // Puts open before the text and close after it, e.g. a name between braces; the result reports
  // the capacity AssignJoined gives it. In place when this string alone holds a block of capacity
  // 256 with room for both bytes (the lexer leaves that room after the long texts it makes);
  // otherwise in a new compact block. False, with the string unchanged, when memory ran out.
  [[nodiscard]] bool Enclose(char open, char close);
  // Moves a private text of up to 255 bytes into a compact block of the same capacity, so that a
  // string that is kept takes little more memory than its text. Nothing changes when the block
  // is shared, already compact, or memory ran out.
  void Compact();

  // Moves the text into a compact block of arena, of the capacity its block reports, unless the
  // block is one of an arena already; the EmptyStringBuffer is dropped (the string then has no
  // block and reads the same). A settled string's release frees nothing, so a holder whose strings
  // are all settled may go without its destructor. False, with the string unchanged, when memory
  // ran out.
  [[nodiscard]] bool Settle(LoadArena* arena);
  // True when the string holds no block or one of an arena.
  [[nodiscard]] bool IsSettled() const { return buffer_ == nullptr || buffer_->inArena; }

  // Moves the text into a new block for n bytes (n = 0 is taken as 1), cut to fit. False, with the
  // string unchanged, when the block cannot be allocated.
  [[nodiscard]] bool Reallocate(uint32_t n);
  // Makes sure the string holds a private block with room for n bytes.
  [[nodiscard]] bool Reserve(uint32_t n);
  void Clear();
  void Append(char c);
  void Append(const char* text);
  // Replaces the text by n bytes from buffer, followed by a terminator.
  void AssignBytes(const char* buffer, uint32_t n);

  // Negative, 0 or positive, as strcmp; caseFlag 1 ignores the case of A-Z.
  int Compare(const SharedString& other, int caseFlag) const;
  int Compare(const char* text, int caseFlag) const;
  [[nodiscard]] bool StartsWith(const char* text, int caseFlag) const;
  // Index of the last occurrence of c, the terminator at index Length; -1 when the string is
  // empty or c does not occur.
  [[nodiscard]] int32_t FindLast(char c) const;
  // Replaces every occurrence of from by to, left to right, never searching replaced text again.
  // 0 when something was replaced, 1 otherwise; kOutOfMemory when memory for the result ran out,
  // after which the string may have lost its text, as MutableData may.
  [[nodiscard]] int32_t ReplaceAll(const SharedString& from, const SharedString& to);
  // A new string with A-Z lowered; this string and those sharing its block are unchanged.
  SharedString ToLower() const;
  // count bytes from position; a negative count or one past the end means "to the end".
  // The whole text comes back as a sharing copy; a position past the end gives the empty string.
  SharedString Substring(int32_t position, int32_t count) const;
  // The text between the first occurrence of open and the first occurrence of close searched from
  // that point; empty when either is missing.
  SharedString Between(const char* open, const char* close) const;
  // The pieces between occurrences of separator, in order.
  StringList Split(const SharedString& separator, int caseFlag) const;

  // Clears the string and appends the formatted output.
  void Format(const char* format, ...);
  // Appends the formatted output and returns the new Length. Conversions: %s text, %u unsigned,
  // %d low 16 bits unsigned, %i signed, %x hexadecimal (low 16 bits, all 32 with l), %p pointer in
  // hexadecimal, %f double, %% a percent sign; flags '-', '+', 'l', '0', width and '.' precision.
  uint32_t AppendFormatted(const char* format, va_list args);
  // Appends text in a field: padded with spaces to width (on the left, or on the right with
  // kLeftJustify), or cut to limit characters when a limit is given. The string never grows by
  // more than the larger of the text's length and width.
  void AppendPadded(const char* text, uint16_t width, uint16_t limit, uint32_t flags);

 private:
  struct AdoptTag {};
  SharedString(StringBuffer* block, AdoptTag) : buffer_(block) {}

  // True when text points into this string's block. Operations that may replace the block keep a
  // sharing copy meanwhile, so that a text taken from the string itself stays readable.
  [[nodiscard]] bool Holds(const char* text) const;

  StringBuffer* buffer_;
};

}  // namespace cncfs
