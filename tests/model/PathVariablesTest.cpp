// Path variables: which variables each path attribute expands, and how.
#include "PathVariables.h"

#include <gtest/gtest.h>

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
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(ExpandPathVariables(c.value, c.slot).CStr(), c.expanded)
        << c.slot << " " << c.value;
  }
}

}  // namespace
}  // namespace cncfs
