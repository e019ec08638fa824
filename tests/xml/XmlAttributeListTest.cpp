// Attribute lists: lookups by name with their fallback, copying, and loading bounded by the data.
#include "XmlAttributeList.h"

#include <gtest/gtest.h>

#include "StreamBytes.h"

namespace cncfs {
namespace {

using test::StreamOf;
using test::StringRecord;
using test::U32;

// Keeps the order of the pairs and repeated names, which the lookups below rely on. A failed
// Append is reported, but the list is still returned.
XmlAttributeList Of(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  XmlAttributeList list;
  for (const auto& [name, value] : pairs) EXPECT_GE(list.Append(XmlAttribute(name, value)), 0);
  return list;
}

TEST(XmlAttributeList, FindAndContains) {
  const XmlAttributeList list = Of({{"uuid", "x"}, {"type", "NCK"}, {"uuid", "y"}, {"", "blank"}});
  const struct Case {
    const char* name;
    const char* value;  // of the attribute found; the fallback's is empty
    bool contained;
  } cases[] = {
      {"uuid", "x", true},                         // the first of two
      {"type", "NCK", true}, {"UUID", "", false},  // case-sensitive
      {"uui", "", false},                          // whole names only
      {"uuid2", "", false},  {"", "blank", true},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(list.Find(c.name).value.CStr(), c.value) << c.name;
    // Both overloads of Find must agree on every case.
    EXPECT_STREQ(list.Find(SharedString(c.name)).value.CStr(), c.value) << c.name;
    EXPECT_EQ(list.Contains(c.name), c.contained) << c.name;
  }
  // A miss returns a reference to an attribute with empty name and value, so only Contains tells
  // an absent name from an empty value.
  const XmlAttribute& missing = list.Find("absent");
  EXPECT_STREQ(missing.name.CStr(), "");
  EXPECT_STREQ(missing.value.CStr(), "");

  const XmlAttributeList empty;
  EXPECT_FALSE(empty.Contains("uuid"));
  EXPECT_STREQ(empty.Find("uuid").value.CStr(), "");
}

TEST(XmlAttributeList, CopiesShareElementsAndHaveTheirOwnFallback) {
  const XmlAttributeList first = Of({{"a", "1"}});
  XmlAttributeList second(first);
  EXPECT_EQ(second.Block(), first.Block());
  // Both lookups miss, so the addresses compared are those of the two fallbacks.
  EXPECT_NE(&second.Find("none"), &first.Find("none"));
  // The block is shared up to here; appending must give second its own elements and leave first
  // with one.
  EXPECT_GE(second.Append(XmlAttribute("b", "2")), 0);
  EXPECT_EQ(first.Count(), 1u);
  EXPECT_FALSE(first.Contains("b"));
  EXPECT_STREQ(second.Find("b").value.CStr(), "2");
}

TEST(XmlAttributeList, LoadMakesNoMoreAttributesThanTheDataHolds) {
  const struct Case {
    const char* name;
    uint32_t capacity;
    uint32_t count;
    uint32_t records;
    uint32_t loaded;
  } cases[] = {
      {"capacity 0, count 3", 0, 3, 3, 3},
      {"count beyond the data", 16, 0xFFFFFFFFu, 1, 1 + 1},
      {"capacity and count huge", 0xFFFFFFFFu, 0x7FFFFFFFu, 0, 1},
  };
  for (const Case& c : cases) {
    std::string bytes = U32(c.capacity) + U32(c.count);
    for (uint32_t i = 0; i < c.records; ++i) {
      bytes += StringRecord("n" + std::to_string(i), 256) + StringRecord("v", 256);
    }
    auto in = StreamOf(bytes);
    XmlAttributeList list;
    static_cast<void>(list.Load(*in));
    EXPECT_EQ(list.Count(), c.loaded) << c.name;
    // Runs over the records written, not over the loaded count, so the extra attribute made at the
    // end of the data is counted but not looked up.
    for (uint32_t i = 0; i < c.records; ++i) {
      EXPECT_STREQ(list.Find(("n" + std::to_string(i)).c_str()).value.CStr(), "v") << c.name;
    }
  }
}

}  // namespace
}  // namespace cncfs
