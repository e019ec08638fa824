// Path variables: which variables each path attribute expands, and how.
#include "PathVariables.h"

#include <gtest/gtest.h>

#include <string>

#include "AllocationSweep.h"
#include "LoadArena.h"

namespace cncfs {
namespace {

TEST(ExpandPathVariables, Table) {
  const struct Case {
    PathSlot slot;
    const char* value;
    const char* expanded;
  } cases[] = {
      {kPathSlot, "a$HMIOEMDATA$b\\c", "aF:\\b\\c"},
      {kPathSlot, "$TMP$x$TMP$y", "B:\\system\\tmp\\x$TMP$y"},
      {kPathSlot, "$HMIUSERARCHIVE$\\old", "B:\\user\\telvarion\\data\\archive\\old"},
      {kPathSlot, "$HMIOEMARCHIVE$", "B:\\oem\\telvarion\\data\\archive"},
      {kPathSlot, "$CYCOEMDATA$x", "B:\\oem\\telvarion\\hmi\\cycles\\x"},
      {kPathSlot, "$HMIUSERDATA$u", "H:\\u"},
      {kPathSlot, "$HMIVELTRAN$v", "$HMIVELTRAN$v"},
      {kPathSlot, "$tmp$x", "$tmp$x"},
      {kPathSlot, "$HMIOEMDATA$$HMIUSERDATA$$TMP$", "F:\\H:\\B:\\system\\tmp\\"},
      {kInputPathSlot, "$CYCOEMDATA$p", "$CYCOEMDATA$p"},
      {kInputPathSlot, "$TMP$in", "B:\\system\\tmp\\in"},
      {kOutputPathSlot, "$HMIUSERDATA$out", "H:\\out"},
      {kOutputPathSlot, "$HMIOEMARCHIVE$", "$HMIOEMARCHIVE$"},
      {kSpecialPathSlot, "$CYCOEMDATA$$HMIOEMDATA$", "B:\\oem\\telvarion\\hmi\\cycles\\F:\\"},
      {kSpecialPathSlot, "$TMP$", "$TMP$"},
      {kDefPathSlot, "$HMIVELTRAN$lng", "B:\\veltran\\telvarion\\hmi\\lng"},
      {kDefPathSlot, "$HMIOEMDATA$", "$HMIOEMDATA$"},
      {kPathSlot, "no variables", "no variables"},
      {kPathSlot, "$HMIOEMDATA", "$HMIOEMDATA"},
      {kPathSlot, "$$$$$$$$$$$$$$$$$$$$TMP$x",
       "$$$$$$$$$$$$$$$$$$$B:\\system\\tmp\\x"},  // more dollar signs than places
      {kPathSlot, "$TMP$HMIOEMDATA$", "$TMPF:\\"},
  };
  // An expansion made in an arena reads the same, and reports the capacity a compact copy of
  // its text would.
  LoadArena arena;
  for (const Case& c : cases) {
    const SharedString value(c.value);
    for (LoadArena* in : {static_cast<LoadArena*>(nullptr), &arena}) {
      SharedString expanded;
      EXPECT_TRUE(ExpandPathVariables(value, c.slot, &expanded, in));
      EXPECT_STREQ(expanded.CStr(), c.expanded) << c.slot << " " << c.value;
      const bool changed = std::string(c.value) != c.expanded;
      EXPECT_EQ(expanded.IsSettled(), changed && in != nullptr) << c.value;
      EXPECT_EQ(expanded.Capacity(), changed ? kInlineCapacity : value.Capacity()) << c.value;
    }
  }
}

// Memory that runs out for any step fails the expansion: a half-expanded path is never handed on.
TEST(ExpandPathVariables, MemoryFailureFailsTheExpansion) {
  const std::string before(1100, 'p');  // beyond the stack room of the work area
  for (const std::string& text : {std::string("$TMP$x$HMIOEMDATA$"), before + "$TMP$"}) {
    const SharedString value(text.c_str());
    test::AllocationSweep sweep;
    while (sweep.Next()) {
      SharedString expanded("unchanged");
      sweep.Arm();
      const bool made = ExpandPathVariables(value, kPathSlot, &expanded);
      if (sweep.Disarm()) {
        EXPECT_FALSE(made) << text << " " << sweep.Run();
        EXPECT_STREQ(expanded.CStr(), "unchanged");
      } else {
        EXPECT_TRUE(made);
      }
    }
    EXPECT_TRUE(sweep.Completed());
    EXPECT_GT(sweep.FailedRuns(), 0);
  }
}

}  // namespace
}  // namespace cncfs
