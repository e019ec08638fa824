// String maps: lookups, insertion order, removal, and the drive-map file form.
#include "StringMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LoadArena.h"
#include "Memory.h"
#include "StreamBytes.h"

namespace cncfs {
namespace {

using test::StreamOf;
using test::StringRecord;
using test::U32;
using test::Written;

std::vector<std::string> Keys(const StringMap& map) {
  std::vector<std::string> keys;
  for (uint32_t i = 0; i < map.Count(); ++i) keys.emplace_back(map.KeyAt(i).CStr());
  return keys;
}

// The 30-byte drive-map file holding "c:" -> "./".
const std::string kExample = U32(16) + U32(1) + StringRecord("c:", 256) + StringRecord("./", 256);

TEST(StringMap, InsertFindContainsGet) {
  StringMap map;
  EXPECT_TRUE(map.Insert("c:", "./"));
  EXPECT_FALSE(map.Insert("c:", "x"));
  EXPECT_STREQ(map.Find("c:").CStr(), "./");
  EXPECT_STREQ(map.Find("C:").CStr(), "");
  EXPECT_FALSE(map.Contains("C:"));
  EXPECT_EQ(map.Count(), 1u);  // Find adds nothing

  SharedString* added = map.Get("z:");
  ASSERT_NE(added, nullptr);
  EXPECT_STREQ(added->CStr(), "");
  EXPECT_EQ(map.Count(), 2u);
  EXPECT_TRUE(map.Contains("z:"));
  *map.Get("z:") = "/tmp";
  EXPECT_STREQ(map.Find("z:").CStr(), "/tmp");
  EXPECT_EQ(map.Count(), 2u);

  EXPECT_STREQ(map.ValueAt(1u)->CStr(), "/tmp");
  *map.KeyAt(1u) = "y:";
  EXPECT_EQ(Keys(map), (std::vector<std::string>{"c:", "y:"}));
  EXPECT_EQ(map.ValueAt(5u), nullptr);
  const StringMap& view = map;
  EXPECT_STREQ(view.ValueAt(5u).CStr(), "");
  map.Clear();
  EXPECT_EQ(map.Count(), 0u);
}

TEST(StringMap, TakeKeepsTheOrderOfTheRest) {
  StringMap map;
  EXPECT_TRUE(map.Insert("b:", "/card"));
  EXPECT_TRUE(map.Insert("c:", "./"));
  EXPECT_TRUE(map.Insert("e:", "/tmp/hmi"));
  EXPECT_STREQ(map.Take("c:").CStr(), "./");
  EXPECT_EQ(Keys(map), (std::vector<std::string>{"b:", "e:"}));
  EXPECT_STREQ(map.Take("q:").CStr(), "");
  EXPECT_EQ(map.Count(), 2u);
  EXPECT_STREQ(map.TakeAt(1).CStr(), "/tmp/hmi");
  EXPECT_STREQ(map.TakeAt(7).CStr(), "");
  EXPECT_EQ(Keys(map), (std::vector<std::string>{"b:"}));
}

TEST(StringMap, EqualsComparesInOrder) {
  StringMap a;
  StringMap b;
  StringMap c;
  for (StringMap* map : {&a, &b}) {
    static_cast<void>(map->Insert("b:", "/card"));
    static_cast<void>(map->Insert("c:", "./"));
  }
  EXPECT_TRUE(c.Insert("c:", "./"));
  EXPECT_TRUE(c.Insert("b:", "/card"));
  EXPECT_TRUE(a.Equals(b));
  EXPECT_FALSE(a.Equals(c));
  EXPECT_TRUE(b.Insert("e:", ""));
  EXPECT_FALSE(a.Equals(b));
}

TEST(StringMap, DriveMapFileForm) {
  StringMap map;
  EXPECT_TRUE(map.Insert("c:", "./"));
  MemoryStream out(64, nullptr);
  map.Save(out);
  EXPECT_EQ(Written(out), kExample);
  EXPECT_EQ(kExample.size(), 30u);

  auto in = StreamOf(kExample);
  StringMap back;
  static_cast<void>(back.Load(*in));
  EXPECT_TRUE(back.Equals(map));
}

TEST(StringMap, LoadHoldsAtMostWhatTheFileHeld) {
  const std::string twice = U32(16) + U32(2) + StringRecord("c:", 256) + StringRecord("./", 256) +
                            StringRecord("c:", 256) + StringRecord("/x", 256);
  const struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> keys;
    const char* firstValue;  // null: not checked
  } cases[] = {
      {"duplicate keys kept", twice, {"c:", "c:"}, "./"},
      {"empty file", "", {}, ""},
      {"count 0xFFFFFFFF", U32(16) + U32(0xFFFFFFFFu) + kExample.substr(8), {"c:"}, "./"},
      {"capacity and count huge",
       U32(0xFFFFFFFFu) + U32(0x7FFFFFFFu) + kExample.substr(8),
       {"c:"},
       "./"},
      {"cut inside the value", kExample.substr(0, 28), {"c:"}, "."},
      {"cut after the key", kExample.substr(0, 19), {"c:"}, ""},
      {"length beyond the capacity",
       U32(16) + U32(1) + U32(4) + U32(300) + std::string(300, 'k') + StringRecord("v", 256),
       {std::string(255, 'k')},
       nullptr},
      {"no terminator",
       U32(16) + U32(1) + U32(256) + U32(2) + "c:" + StringRecord("v", 256),
       {"c"},
       "v"},
      {"huge string capacity",
       U32(16) + U32(1) + U32(0xFFFFFFFFu) + U32(3) + "c:" + '\0' + StringRecord("./", 256),
       {"c:"},
       "./"},
  };
  for (const Case& c : cases) {
    auto in = StreamOf(c.bytes);
    StringMap map;
    EXPECT_TRUE(map.Insert("old", "entry"));
    static_cast<void>(map.Load(*in));
    EXPECT_EQ(Keys(map), c.keys) << c.name;
    if (map.Count() > 0 && c.firstValue != nullptr) {
      EXPECT_STREQ(map.Find(*map.KeyAt(0u)).CStr(), c.firstValue) << c.name;
    }
  }
}

// Large maps are looked up through a hash index; every rule of the small ones must still hold.
TEST(StringMap, LargeMapsKeepTheRules) {
  constexpr uint32_t kEntries = 1000;
  std::string file = U32(0) + U32(kEntries + 1);
  for (uint32_t i = 0; i < kEntries; ++i) {
    file += StringRecord("k" + std::to_string(i), 256) + StringRecord("v" + std::to_string(i), 256);
  }
  file += StringRecord("k7", 256) + StringRecord("second", 256);  // a duplicate key, last
  auto in = StreamOf(file);
  StringMap map;
  static_cast<void>(map.Load(*in));
  ASSERT_EQ(map.Count(), kEntries + 1);
  EXPECT_STREQ(map.Find("k7").CStr(), "v7");  // the first entry with the key
  EXPECT_STREQ(map.Find("k999").CStr(), "v999");
  EXPECT_FALSE(map.Contains("K7"));

  EXPECT_TRUE(map.Insert("new", "n"));
  EXPECT_FALSE(map.Insert("k500", "x"));
  for (uint32_t i = 0; i < kEntries; ++i) map.Get(("added" + std::to_string(i)).c_str());
  EXPECT_EQ(map.Count(), 2 * kEntries + 2);
  EXPECT_STREQ(map.Find("new").CStr(), "n");
  EXPECT_TRUE(map.Contains("added999"));

  EXPECT_STREQ(map.Take("k7").CStr(), "v7");
  EXPECT_STREQ(map.Find("k7").CStr(), "second");  // the duplicate is now the first
  EXPECT_STREQ(map.Find("k8").CStr(), "v8");      // entries behind moved down
  *map.KeyAt(0u) = "renamed";
  EXPECT_FALSE(map.Contains("k0"));
  EXPECT_STREQ(map.Find("renamed").CStr(), "v0");
  map.Clear();
  EXPECT_FALSE(map.Contains("k1"));
  EXPECT_TRUE(map.Insert("k1", "again"));
  EXPECT_STREQ(map.Find("k1").CStr(), "again");
}

// Lookup answers as Find, for small maps and indexed ones, and adds nothing.
TEST(StringMap, LookupFindsWithoutAdding) {
  for (const uint32_t extra : {0u, 100u}) {
    StringMap map;
    EXPECT_TRUE(map.Insert("c:", "./"));
    EXPECT_TRUE(map.Insert("", "empty key"));
    for (uint32_t i = 0; i < extra; ++i) {
      EXPECT_TRUE(map.Insert(("k" + std::to_string(i)).c_str(), "v"));
    }
    SharedString* later = map.Get("later");
    ASSERT_NE(later, nullptr);
    *later = "/later";
    const uint32_t count = map.Count();
    const struct Case {
      const char* key;
      const char* value;  // null: no entry
    } cases[] = {{"c:", "./"},        {"C:", nullptr},
                 {"c", nullptr},      {"c: ", nullptr},
                 {"", "empty key"},   {nullptr, "empty key"},
                 {"later", "/later"}, {"k99", extra != 0 ? "v" : nullptr}};
    for (const Case& c : cases) {
      const SharedString* value = map.Lookup(c.key);
      const char* shown = c.key != nullptr ? c.key : "(null)";
      if (c.value == nullptr) {
        EXPECT_EQ(value, nullptr) << shown << " " << extra;
      } else {
        ASSERT_NE(value, nullptr) << shown << " " << extra;
        EXPECT_STREQ(value->CStr(), c.value) << shown << " " << extra;
        EXPECT_EQ(value, &map.Find(c.key != nullptr ? c.key : "")) << shown;
      }
    }
    EXPECT_EQ(map.Count(), count);
  }
}

// Entries appended unchecked and then checked together end as Inserts of them one by one that
// stop at the first key already there: in small maps and indexed ones, with the index built
// before or not, across its growth, with room reserved for fewer or more entries than come, and
// with no memory for an index at all.
TEST(StringMap, AppendsCheckedTogetherEndAsInserts) {
  const struct Case {
    uint32_t before;    // entries k0, k1, ... inserted first
    bool indexed;       // a lookup after them, which builds the index of a large map
    uint32_t appended;  // entries a0, a1, ... appended
    int repeatAt;       // the appended entry that takes an earlier key instead; -1: none
    const char* repeated;
    bool noMemory;          // allocations fail during the check
    uint32_t reserved = 0;  // entries Reserve makes room for before the appends; 0: none
  } cases[] = {
      {0, false, 5, -1, "", false},          {0, false, 5, 3, "a1", false},
      {10, false, 30, 25, "k9", false},      {10, true, 30, 0, "k0", false},
      {40, false, 100, 50, "k7", false},     {40, true, 100, 60, "a10", false},
      {40, true, 100, -1, "", false},        {2000, true, 3000, 2999, "k1999", false},
      {40, true, 100, 70, "a69", true},      {40, false, 50, 45, "k39", true},
      {40, true, 100, -1, "", true},         {40, true, 100, 60, "a10", false, 120},
      {40, false, 100, -1, "", false, 1000}, {2000, true, 3000, 2999, "k1999", false, 2500},
      {40, true, 100, -1, "", true, 4000},
  };
  for (const Case& c : cases) {
    StringMap expected;
    StringMap map;
    for (uint32_t i = 0; i < c.before; ++i) {
      const std::string key = "k" + std::to_string(i);
      EXPECT_TRUE(expected.Insert(key.c_str(), "before"));
      EXPECT_TRUE(map.Insert(key.c_str(), "before"));
    }
    if (c.indexed) static_cast<void>(map.Contains("k0"));
    if (c.reserved != 0) {
      EXPECT_TRUE(map.Reserve(c.reserved));
    }
    bool inserted = true;
    for (uint32_t i = 0; i < c.appended; ++i) {
      const std::string key =
          static_cast<int>(i) == c.repeatAt ? c.repeated : "a" + std::to_string(i);
      SharedString name(key.c_str());
      SharedString value(("v" + std::to_string(i)).c_str());
      if (inserted) inserted = expected.Insert(name, value);
      ASSERT_TRUE(map.AppendUnchecked(name, value));
      EXPECT_TRUE(name.IsEmpty() && value.IsEmpty());  // moved in
    }
    const std::string shown = std::to_string(c.before) + "+" + std::to_string(c.appended);
    if (c.noMemory) memory_faults::FailAfter(0);
    EXPECT_EQ(map.KeepUntilRepeated(c.before), inserted) << shown;
    memory_faults::Disable();
    ASSERT_EQ(Keys(map), Keys(expected)) << shown;
    const StringMap& checked = map;
    for (uint32_t i = 0; i < map.Count(); ++i) {
      EXPECT_STREQ(checked.Find(checked.KeyAt(i)).CStr(),
                   static_cast<const StringMap&>(expected).ValueAt(i).CStr())
          << shown;
    }
    // Entries removed by the check are not in the index either.
    if (c.repeatAt >= 0 && c.repeatAt + 1 < static_cast<int>(c.appended)) {
      const std::string removed = "a" + std::to_string(c.repeatAt + 1);
      EXPECT_FALSE(map.Contains(removed.c_str())) << shown;
      EXPECT_TRUE(map.Insert(removed.c_str(), "again")) << shown;
    }
  }
}

// A map that uses an arena settles what Insert and AppendUnchecked add there, and forgets such
// entries without releasing their strings; an entry handed out for writing makes the map release
// its entries as any map does. Either way nothing of the heap is left behind.
TEST(StringMap, EntriesSettledInAnArena) {
  const long live = memory_faults::LiveBlocks();
  {
    LoadArena arena;
    ASSERT_NE(arena.Allocate(1), nullptr);
    const long withChunk = memory_faults::LiveBlocks();
    for (const bool writes : {false, true}) {
      StringMap map;
      map.UseArena(&arena);
      for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(map.Insert(("k" + std::to_string(i)).c_str(), "value"));
      }
      SharedString key("{a}");
      SharedString value("A");
      ASSERT_TRUE(map.AppendUnchecked(key, value));
      ASSERT_TRUE(map.KeepUntilRepeated(100));
      EXPECT_TRUE(static_cast<const StringMap&>(map).KeyAt(100).IsSettled());
      EXPECT_TRUE(map.Find("k7").IsSettled());
      EXPECT_STREQ(map.Find("{a}").CStr(), "A");
      EXPECT_FALSE(map.Insert("k7", "again"));
      if (writes) map.Get("k3")->Append("!");  // a block of the heap in the map
      map.Clear();
      EXPECT_EQ(map.Count(), 0u);
      ASSERT_TRUE(map.Insert("after", "clear"));
      EXPECT_STREQ(map.Find("after").CStr(), "clear");
    }
    EXPECT_EQ(memory_faults::LiveBlocks(), withChunk);
  }
  EXPECT_EQ(memory_faults::LiveBlocks(), live);
}

}  // namespace
}  // namespace cncfs
