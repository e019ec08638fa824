// String and number functions with the Windows runtime's behaviour.
//
// The case-insensitive compares and the lowering are written here on every system: the Windows
// runtime's versions follow the locale a host program may set (and under Wine compare bytes above
// 0x7F as signed), while the library's compares must lower A-Z only and order bytes as unsigned
// values whatever process loads it. The integer conversions and _ecvt forward to the Windows
// runtime, with the cases it leaves undefined or answers differently (an unsupported radix, digit
// counts out of range, zero, infinities and NaNs) settled here first; elsewhere they are written
// here too.
#include "Crt.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace cncfs::platform {

namespace {

unsigned char Lower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

bool SupportedRadix(int radix) {
  return radix >= 2 && radix <= 36;
}

// The digit counts ECvt produces.
int ClampDigitCount(int count) {
  return count < 1 ? 1 : count > 17 ? 17 : count;
}

// ECvt for zero, infinities and NaNs; false for every other value.
bool ECvtSpecial(double value, int count, char* digits, int* exponent, bool* negative) {
  if (std::isfinite(value) && value != 0.0) return false;
  *negative = std::signbit(value) && value != 0.0;
  *exponent = 0;
  if (value == 0.0) {
    std::memset(digits, '0', static_cast<std::size_t>(count));
    digits[count] = '\0';
  } else {
    std::strcpy(digits, std::isnan(value) ? "nan" : "inf");
  }
  return true;
}

}  // namespace

int StrCmp(const char* a, const char* b) {
  return std::strcmp(a, b);
}

int StrNCmp(const char* a, const char* b, std::size_t n) {
  return std::strncmp(a, b, n);
}

int StrICmp(const char* a, const char* b) {
  const auto* x = reinterpret_cast<const unsigned char*>(a);
  const auto* y = reinterpret_cast<const unsigned char*>(b);
  for (;; ++x, ++y) {
    const int d = Lower(*x) - Lower(*y);
    if (d != 0 || *x == 0) return d;
  }
}

int StrNICmp(const char* a, const char* b, std::size_t n) {
  const auto* x = reinterpret_cast<const unsigned char*>(a);
  const auto* y = reinterpret_cast<const unsigned char*>(b);
  for (; n > 0; --n, ++x, ++y) {
    const int d = Lower(*x) - Lower(*y);
    if (d != 0 || *x == 0) return d;
  }
  return 0;
}

char* StrLwr(char* text) {
  for (char* p = text; *p != '\0'; ++p)
    *p = static_cast<char>(Lower(static_cast<unsigned char>(*p)));
  return text;
}

#ifdef _WIN32

// The runtime's conversions do not check the radix: radix 1 runs past the end of the buffer.
char* IToA(int32_t value, char* buffer, int radix) {
  if (!SupportedRadix(radix)) {
    buffer[0] = '\0';
    return buffer;
  }
  return _itoa(value, buffer, radix);
}
char* LToA(int32_t value, char* buffer, int radix) {
  if (!SupportedRadix(radix)) {
    buffer[0] = '\0';
    return buffer;
  }
  return _ltoa(value, buffer, radix);
}
char* ULToA(uint32_t value, char* buffer, int radix) {
  if (!SupportedRadix(radix)) {
    buffer[0] = '\0';
    return buffer;
  }
  return _ultoa(value, buffer, radix);
}

// The runtime writes no digits for a count below 1 and more than 17 above it, reports negative
// zero as negative and spells infinities and NaNs as digits ("1#INF") with exponent 1.
void ECvt(double value, int count, char* digits, int* exponent, bool* negative) {
  count = ClampDigitCount(count);
  if (ECvtSpecial(value, count, digits, exponent, negative)) return;
  int sign = 0;
  const char* text = _ecvt(value, count, exponent, &sign);
  std::strcpy(digits, text);
  *negative = sign != 0;
}

#else

namespace {

// Writes value in the given radix, with a minus sign first when negative is set.
char* WriteUnsigned(uint32_t value, bool negative, char* buffer, int radix) {
  if (!SupportedRadix(radix)) {
    buffer[0] = '\0';
    return buffer;
  }
  char reversed[32];
  int count = 0;
  do {
    const uint32_t digit = value % static_cast<uint32_t>(radix);
    reversed[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
    value /= static_cast<uint32_t>(radix);
  } while (value != 0);
  char* out = buffer;
  if (negative) *out++ = '-';
  while (count > 0) *out++ = reversed[--count];
  *out = '\0';
  return buffer;
}

char* WriteSigned(int32_t value, char* buffer, int radix) {
  const uint32_t pattern = static_cast<uint32_t>(value);
  if (radix == 10 && value < 0) return WriteUnsigned(0u - pattern, true, buffer, radix);
  return WriteUnsigned(pattern, false, buffer, radix);
}

}  // namespace

char* IToA(int32_t value, char* buffer, int radix) {
  return WriteSigned(value, buffer, radix);
}
char* LToA(int32_t value, char* buffer, int radix) {
  return WriteSigned(value, buffer, radix);
}
char* ULToA(uint32_t value, char* buffer, int radix) {
  return WriteUnsigned(value, false, buffer, radix);
}

void ECvt(double value, int count, char* digits, int* exponent, bool* negative) {
  count = ClampDigitCount(count);
  if (ECvtSpecial(value, count, digits, exponent, negative)) return;
  *negative = std::signbit(value);
  // "%.*e" gives one digit, a point, count - 1 digits, 'e' and the exponent, rounded correctly.
  char text[48];
  std::snprintf(text, sizeof text, "%.*e", count - 1, std::fabs(value));
  char* out = digits;
  const char* p = text;
  for (; *p != 'e'; ++p) {
    if (*p != '.') *out++ = *p;
  }
  *out = '\0';
  *exponent = std::atoi(p + 1) + 1;
}

#endif

}  // namespace cncfs::platform
