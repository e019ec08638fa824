// Path variables: which variables each path attribute expands, and how.
#include "PathVariables.h"

#include <gtest/gtest.h>

#include <string>

#include "AllocationSweep.h"

namespace cncfs {
namespace {

// Checks the expansion of path variables from two sides: the text that each table row must give,
// and what is left when memory runs out. The slot passed with a value decides which variables
// count, so $CYCOEMDATA$ expands in one slot and stays as it is in another. Text that is no
// variable of the slot passes through, and the call still succeeds. A variable is replaced only at
// its first occurrence: $TMP$x$TMP$y keeps its second $TMP$.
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
  };
  for (const Case& c : cases) {
    SharedString expanded;
    EXPECT_TRUE(ExpandPathVariables(c.value, c.slot, &expanded));
    EXPECT_STREQ(expanded.CStr(), c.expanded) << c.slot << " " << c.value;
  }
}

// Memory that runs out for any step fails the expansion: a half-expanded path is never handed on.
TEST(ExpandPathVariables, MemoryFailureFailsTheExpansion) {
  const std::string before(600, 'p');  // beyond the stack room for the text before a variable
  // The first text holds two variables, so an allocation can also fail after one of them was
  // already replaced.
  for (const std::string& text : {std::string("$TMP$x$HMIOEMDATA$"), before + "$TMP$"}) {
    const SharedString value(text.c_str());
    test::AllocationSweep sweep;
    while (sweep.Next()) {
      // The preset text shows whether a failed call touched its output.
      SharedString expanded("unchanged");
      // Armed only around the call, so building value and expanded cannot be what fails.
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
    // With no failed run, only the success branch would have been checked.
    EXPECT_GT(sweep.FailedRuns(), 0);
  }
}

}  // namespace
}  // namespace cncfs
