// String and number functions of the C runtime that the library relies on, with the behaviour of
// the Windows runtime: case-insensitive compares, lowering, integer-to-text and _ecvt-style digits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cncfs::platform {

// strcmp / strncmp.
[[nodiscard]] int StrCmp(const char* a, const char* b);
[[nodiscard]] int StrNCmp(const char* a, const char* b, std::size_t n);

// _stricmp / _strnicmp: both sides are lowered (A-Z only) before the bytes are compared as
// unsigned values, so '_' sorts before letters whatever their case.
[[nodiscard]] int StrICmp(const char* a, const char* b);
[[nodiscard]] int StrNICmp(const char* a, const char* b, std::size_t n);

// _strlwr: lowers A-Z in place and returns text.
char* StrLwr(char* text);

// Room for any result of the three conversions below: 32 binary digits, a sign and the NUL.
constexpr std::size_t kIntegerTextSize = 34;

// _itoa / _ltoa: radix 10 writes a minus sign for negative values; every other radix (2..36)
// writes the value's 32-bit two's-complement pattern as an unsigned number. Lower-case letters.
// An unsupported radix gives the empty text. buffer holds kIntegerTextSize bytes.
char* IToA(int32_t value, char* buffer, int radix);
char* LToA(int32_t value, char* buffer, int radix);
// _ultoa.
char* ULToA(uint32_t value, char* buffer, int radix);

// _ecvt: the value's `count` (1..17) significant decimal digits, rounded, without sign or point,
// written to digits (count + 1 bytes); *exponent receives the position of the decimal point
// relative to the first digit and *negative whether the value is below zero. Zero gives all-zero
// digits and exponent 0. Infinities and NaNs give the digits "inf" or "nan" and exponent 0.
void ECvt(double value, int count, char* digits, int* exponent, bool* negative);

}  // namespace cncfs::platform
