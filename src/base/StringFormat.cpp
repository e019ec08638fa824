// Formatted output of SharedString: a printf-like syntax with its own field rules.
#include <cmath>
#include <cstring>

#include "Crt.h"
#include "Memory.h"
#include "SharedString.h"

namespace cncfs {

namespace {

// Bits of the flags of a conversion specification (besides SharedString::kLeftJustify, '-').
constexpr uint32_t kLong = 0x2;              // 'l'
constexpr uint32_t kPlusSign = 0x4;          // '+', used by no conversion
constexpr uint32_t kPrecisionFollows = 0x8;  // '.'

// Appends nothing when count is 0, the size overflows or memory runs out. The second addition
// makes room for the terminator.
void AppendRepeated(SharedString& target, char c, uint32_t count) {
  const uint32_t length = target.Length();
  uint32_t needed = 0;
  if (count == 0 || !CheckedAdd(length, count, &needed) || !CheckedAdd(needed, 1, &needed) ||
      !target.Reserve(needed)) {
    return;
  }
  char* end = target.MutableData() + length;
  std::memset(end, c, count);
  end[count] = '\0';
}

// Pointers in lower-case hexadecimal without prefix, as wide as the platform's pointers.
void AppendPointer(SharedString& target, const void* pointer) {
  // Two digits per byte plus the terminator, filled from the end because the lowest digit comes
  // out first. The loop body runs before its test, so a null pointer prints as 0.
  char digits[2 * sizeof(uintptr_t) + 1];
  char* p = digits + sizeof digits;
  *--p = '\0';
  uintptr_t value = reinterpret_cast<uintptr_t>(pointer);
  do {
    *--p = "0123456789abcdef"[value & 0xFu];
    value >>= 4;
  } while (value != 0);
  target.Append(p);
}

// The f conversion: sign, integer part, a period and the rest of 10 significant digits.
void AppendFixed(SharedString& target, double value) {
  if (!std::isfinite(value)) {
    target.Append(std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf");
    return;
  }
  constexpr int kDigits = 10;
  uint32_t room = 0;
  // The room is only made ahead: each append below grows the text when it must, or fails.
  if (CheckedAdd(target.Length(), kDigits + 2, &room)) static_cast<void>(target.Reserve(room));
  char digits[kDigits + 1];
  int exponent = 0;
  bool negative = false;
  platform::ECvt(value, kDigits, digits, &exponent, &negative);
  if (negative) target.Append('-');
  const char* rest = digits;
  if (exponent > 0) {
    const int whole = exponent < kDigits ? exponent : kDigits;
    for (int i = 0; i < whole; ++i) target.Append(digits[i]);
    AppendRepeated(target, '0', static_cast<uint32_t>(exponent - whole));
    rest += whole;
  } else {
    target.Append('0');
  }
  target.Append('.');
  if (exponent < 0)
    AppendRepeated(target, '0', static_cast<uint32_t>(-static_cast<int64_t>(exponent)));
  target.Append(rest);
}

}  // namespace

void SharedString::Format(const char* format, ...) {
  Clear();
  va_list args;
  va_start(args, format);
  AppendFormatted(format, args);
  va_end(args);
  // Formatted texts are mostly ids that are kept: they keep only the room they need.
  Compact();
}

uint32_t SharedString::AppendFormatted(const char* format, va_list args) {
  if (format == nullptr) return Length();
  uint32_t flags = 0;
  bool zero = false;
  uint16_t width = 0;
  uint16_t precision = 0;
  bool afterPercent = false;
  char number[platform::kIntegerTextSize];

  for (const char* p = format; *p != '\0'; ++p) {
    const char c = *p;
    // No specification is open while all four are clear. The precision needs no test, because it
    // is set only after a '.' has set its flag.
    if (!afterPercent && !zero && width == 0 && flags == 0) {
      if (c == '%') {
        afterPercent = true;
      } else {
        Append(c);
      }
      continue;
    }
    // This state covers just the character after '%'; from then on a flag, a leading zero or a
    // width keeps the specification open.
    afterPercent = false;
    bool ends = true;  // a conversion character clears the whole specification
    switch (c) {
      case '.':
        flags |= kPrecisionFollows;
        ends = false;
        break;
      case '-':
        flags |= kLeftJustify;
        ends = false;
        break;
      case '+':
        flags |= kPlusSign;
        ends = false;
        break;
      case 'l':
        flags |= kLong;
        ends = false;
        break;
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9': {
        ends = false;
        const auto digit = static_cast<uint16_t>(c - '0');
        if (flags & kPrecisionFollows) {
          precision = static_cast<uint16_t>(precision * 10 + digit);
        } else if (c == '0' && width == 0) {
          zero = true;
        } else {
          width = static_cast<uint16_t>(width * 10 + digit);
        }
        break;
      }
      case '%':
        Append('%');
        break;
      case 's': {
        const char* text = va_arg(args, const char*);
        // The replacement for a null text is neither padded to width nor cut to precision.
        if (text == nullptr) {
          Append("(null)");
        } else {
          AppendPadded(text, width, precision, flags);
        }
        break;
      }
      case 'u':
        AppendPadded(platform::ULToA(va_arg(args, unsigned), number, 10), width, precision, flags);
        break;
      case 'd': {
        const auto value = static_cast<uint16_t>(va_arg(args, int));
        platform::IToA(value, number, 10);
        const auto count = static_cast<uint32_t>(std::strlen(number));
        // The zero flag adds at most one 0, before a single digit: %02d of 7 gives 07, and %05d of
        // 7 gives three spaces and 07. The subtraction below cannot wrap, since width - count is
        // at least 1 there and z is at most 1.
        const uint32_t z = (zero && value < 10) ? 1 : 0;
        if (count < width) AppendRepeated(*this, ' ', width - count - z);
        if (z != 0) Append('0');
        Append(number);
        break;
      }
      case 'i':
        Append(platform::LToA(va_arg(args, int), number, 10));
        break;
      case 'x': {
        unsigned value = va_arg(args, unsigned);
        // Without l, 0x12345 prints as 2345.
        if (!(flags & kLong)) value &= 0xFFFFu;
        Append(platform::LToA(static_cast<int32_t>(value), number, 16));
        break;
      }
      case 'p':
        AppendPointer(*this, va_arg(args, void*));
        break;
      case 'f':
        // A float argument arrives promoted to double, with or without the l flag.
        AppendFixed(*this, va_arg(args, double));
        break;
      // In %5qd the q is skipped and the rest acts as %5d. Right after the '%' nothing is set yet,
      // so there the specification is over and the next character is plain text.
      default:
        ends = false;  // dropped; the specification stays as it is
        break;
    }
    if (ends) {
      flags = 0;
      zero = false;
      width = 0;
      precision = 0;
    }
  }
  return Length();
}

void SharedString::AppendPadded(const char* text, uint16_t width, uint16_t limit, uint32_t flags) {
  const std::size_t n = std::strlen(text);
  // With a limit, at most limit characters of the text; the field pads the result to width.
  const uint32_t shown =
      limit != 0 && n > limit ? limit : static_cast<uint32_t>(n < UINT32_MAX ? n : UINT32_MAX);
  // The text abcdef with width 6 and limit 3 has shown 3 and fill 3: three spaces and abc, or abc
  // and three spaces when left-justified.
  const uint32_t fill = width > shown ? width - shown : 0;
  const uint32_t length = Length();
  uint32_t needed = 0;
  // Reserve may replace the block that text points into; this copy holds a reference until the
  // method returns, so the bytes are still there for the memmove.
  const SharedString keep = Holds(text) ? *this : SharedString();
  if (!CheckedAdd(length, shown, &needed) || !CheckedAdd(needed, fill + 1, &needed) ||
      !Reserve(needed)) {
    return;
  }
  // Taken only after Reserve, which may have moved the string to another block.
  char* out = buffer_->text + length;
  if (!(flags & kLeftJustify)) {
    std::memset(out, ' ', fill);
    out += fill;
  }
  std::memmove(out, text, shown);
  out += shown;
  if (flags & kLeftJustify) {
    std::memset(out, ' ', fill);
    out += fill;
  }
  *out = '\0';
}

}  // namespace cncfs
