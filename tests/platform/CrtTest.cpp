// The runtime string and number functions, checked against the results the Windows runtime gives.
#include "Crt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace cncfs::platform {
namespace {

// Checks comparison, lowering and number conversion, mostly by running tables of inputs with their
// expected results. Comparisons promise only a sign, not a size, so Sign first reduces their
// results to -1, 0 or 1. The conversions write into a buffer of the caller, which the rows of a
// table share or declare anew.
int Sign(int v) {
  return (v > 0) - (v < 0);
}

TEST(Crt, CaseInsensitiveCompareLowersBothSides) {
  const struct Case {
    const char* a;
    const char* b;
    int sign;
  } kCases[] = {
      {"c:", "C:", 0},
      {"ABC", "abd", -1},
      {"abc", "ab", 1},
      {"", "", 0},
      // '_' (0x5F) lies between the upper- and lower-case letters: lowering puts it first.
      {"_", "A", -1},
      {"a_", "AA", -1},
      {"\xE4", "a", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(Sign(StrICmp(c.a, c.b)), c.sign);
  }
  // Without lowering, '_' (0x5F) comes after 'A' (0x41), the reverse of the table row above.
  EXPECT_EQ(Sign(StrCmp("_", "A")), 1);
}

TEST(Crt, PrefixComparesStopAtTheCount) {
  EXPECT_EQ(StrNICmp("$ico/x", "$ICO", 4), 0);
  EXPECT_NE(StrNCmp("$ico/x", "$ICO", 4), 0);
  EXPECT_EQ(StrNICmp("ab", "abc", 2), 0);
  // At the third character "ab" has already ended, and its terminator ranks below 'c'.
  EXPECT_LT(StrNICmp("ab", "abc", 3), 0);
  EXPECT_EQ(StrNICmp("x", "y", 0), 0);
}

TEST(Crt, StrLwrLowersOnlyAsciiLetters) {
  char text[] = "C:/Dir_1/\xC4Z";
  // The text is changed in place and returned, so it has to be a writable array.
  EXPECT_EQ(StrLwr(text), text);
  EXPECT_STREQ(text, "c:/dir_1/\xC4z");
}

TEST(Crt, IntegerToText) {
  char buffer[kIntegerTextSize];
  const struct Case {
    int32_t value;
    int radix;
    const char* expected;
  } kSigned[] = {
      {0, 10, "0"},
      {-1, 10, "-1"},
      {INT32_MIN, 10, "-2147483648"},
      {-1, 16, "ffffffff"},  // other radixes write the two's-complement pattern
      {0xABCDE, 16, "abcde"},
      {5, 2, "101"},
      {35, 36, "z"},
      {7, 1, ""},
  };
  for (const Case& c : kSigned) {
    SCOPED_TRACE(c.expected);
    EXPECT_STREQ(IToA(c.value, buffer, c.radix), c.expected);
    EXPECT_STREQ(LToA(c.value, buffer, c.radix), c.expected);
  }
  EXPECT_STREQ(ULToA(4294967295u, buffer, 10), "4294967295");
  EXPECT_STREQ(ULToA(0, buffer, 16), "0");
}

// The digits are read as a fraction after the point: 123.456 is 0.123456 times 10 to the 3rd, so
// the exponent is 3, and 0.05 gives -1.
TEST(Crt, ECvtGivesDigitsAndDecimalExponent) {
  const struct Case {
    double value;
    const char* digits;
    int exponent;
    bool negative;
  } kCases[] = {
      {0.05, "5000000000", -1, false},
      {123.456, "1234560000", 3, false},
      {-2.5, "2500000000", 1, true},
      {1e12, "1000000000", 13, false},
      {0.0, "0000000000", 0, false},
      {9.99999999996, "1000000000", 2, false},  // rounding carries into a new digit
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.digits);
    char digits[18];
    // Both start with values that no row expects, so a result that is never written fails the
    // check.
    int exponent = 99;
    bool negative = !c.negative;
    ECvt(c.value, 10, digits, &exponent, &negative);
    EXPECT_STREQ(digits, c.digits);
    EXPECT_EQ(exponent, c.exponent);
    EXPECT_EQ(negative, c.negative);
  }
}

}  // namespace
}  // namespace cncfs::platform
