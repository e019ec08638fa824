// Formatted output: every conversion, the field rules and unfinished specifications.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "SharedString.h"

namespace cncfs {
namespace {

// Formats through AppendFormatted and also checks, for every call in these tests, that the
// returned length is the length of the resulting string. The string starts out as "old", so text
// that survived the Clear would show up in the comparisons.
std::string Fmt(const char* format, ...) {
  SharedString s("old");
  va_list args;
  va_start(args, format);
  s.Clear();
  const uint32_t length = s.AppendFormatted(format, args);
  va_end(args);
  EXPECT_EQ(length, s.Length());
  return s.CStr();
}

TEST(StringFormat, FormatReplacesTheText) {
  SharedString id("previous");
  id.Format("{%s}", "abc");
  EXPECT_STREQ(id.CStr(), "{abc}");
  id.Format("{%s}", static_cast<const char*>(nullptr));
  EXPECT_STREQ(id.CStr(), "{(null)}");
  id.Format("plain");
  EXPECT_STREQ(id.CStr(), "plain");
}

TEST(StringFormat, TextFields) {
  EXPECT_EQ(Fmt("[%5s]", "ab"), "[   ab]");
  EXPECT_EQ(Fmt("[%-5s]", "ab"), "[ab   ]");
  EXPECT_EQ(Fmt("[%2s]", "abcd"), "[abcd]");
  EXPECT_EQ(Fmt("[%.2s]", "abcd"), "[ab]");
  EXPECT_EQ(Fmt("[%5.2s]", "abcd"), "[   ab]");
  EXPECT_EQ(Fmt("[%-5.2s]", "abcd"), "[ab   ]");
  // The literal text "(null)" is padded like any other, while a null pointer in the next line
  // prints the same word without its field width.
  EXPECT_EQ(Fmt("[%10s]", "(null)"), "[    (null)]");
  EXPECT_EQ(Fmt("[%10s]", static_cast<const char*>(nullptr)), "[(null)]");
  EXPECT_EQ(Fmt("[%4u]", 42u), "[  42]");
  EXPECT_EQ(Fmt("[%-4u]", 4294967295u), "[4294967295]");
  EXPECT_EQ(Fmt("%s=%s", "k", "v"), "k=v");
}

// %d prints only the low 16 bits, read as unsigned: 70000 - 65536 gives 4464, and -1 gives 65535.
// A field that is too narrow never cuts digits.
TEST(StringFormat, SixteenBitDecimal) {
  EXPECT_EQ(Fmt("%02d:%02d", 7, 10), "07:10");
  EXPECT_EQ(Fmt("%02d", 0), "00");
  EXPECT_EQ(Fmt("[%4d]", 7), "[   7]");
  EXPECT_EQ(Fmt("[%04d]", 7), "[  07]");  // never more than one zero
  EXPECT_EQ(Fmt("%d", -1), "65535");
  EXPECT_EQ(Fmt("%d", 70000), "4464");
  EXPECT_EQ(Fmt("[%1d]", 123), "[123]");
}

// These conversions ignore the width. %x keeps the low 16 bits, so 0xABCDE loses its leading a,
// while %lx prints all 32 bits.
TEST(StringFormat, IntegersWithoutField) {
  EXPECT_EQ(Fmt("%i", -42), "-42");
  EXPECT_EQ(Fmt("[%8i]", 5), "[5]");
  EXPECT_EQ(Fmt("%x", 0xABCDE), "bcde");
  EXPECT_EQ(Fmt("%lx", 0xABCDE), "abcde");
  EXPECT_EQ(Fmt("%lx", 0xFFFFFFFFu), "ffffffff");
  EXPECT_EQ(Fmt("%8x.", 255), "ff.");
  EXPECT_EQ(Fmt("%lx after", 1), "1 after");
  EXPECT_EQ(Fmt("%p", reinterpret_cast<void*>(0x1f2e)), "1f2e");
}

// Nonzero values get ten significant digits, so the decimals shrink as the integer part grows:
// nine for 2.5, seven for 123.456. 1e12 already has thirteen integer digits and ends in a bare
// point.
TEST(StringFormat, Fixed) {
  EXPECT_EQ(Fmt("%lf", 0.05), "0.05000000000");
  EXPECT_EQ(Fmt("%f", 0.05), "0.05000000000");
  EXPECT_EQ(Fmt("%lf", 123.456), "123.4560000");
  EXPECT_EQ(Fmt("%lf", -2.5), "-2.500000000");
  EXPECT_EQ(Fmt("%lf", 1e12), "1000000000000.");
  EXPECT_EQ(Fmt("%lf", 0.0), "0.0000000000");
  EXPECT_EQ(Fmt("%10.3lf", 1.0), "1.000000000");  // width and precision are ignored
}

TEST(StringFormat, PercentSignsAndUnknownCharacters) {
  EXPECT_EQ(Fmt("100%%"), "100%");
  EXPECT_EQ(Fmt("a%qb"), "ab");
  EXPECT_EQ(Fmt("%"), "");
  // An unfinished specification swallows text until a conversion ends it.
  EXPECT_EQ(Fmt("%5abcs!", "x"), "    x!");
  // The second percent sign is the conversion that ends the specification, so it prints one
  // percent sign and "tail" follows as plain text.
  EXPECT_EQ(Fmt("%-zz%tail"), "%tail");
}

}  // namespace
}  // namespace cncfs
