// The drive map: filling it, and translating stored paths into controller paths.
#include "DriveMap.h"

#include <gtest/gtest.h>

#include "ResultCode.h"
#include "StreamBytes.h"
#include "TempDir.h"

namespace cncfs {
namespace {

using test::StringRecord;
using test::U32;

std::string Translated(StringMap& map, const char* id, const char* path) {
  SharedString text(path);
  EXPECT_EQ(TranslatePath(&map, id, text), kOk);
  return text.CStr();
}

TEST(FillDriveMap, BuiltInTableOrFile) {
  StringMap map;
  EXPECT_EQ(FillDriveMap(nullptr, nullptr), kNotLoaded);
  map.Insert("old", "x");
  EXPECT_EQ(FillDriveMap(&map, nullptr), kOk);
  ASSERT_EQ(map.Count(), 12u);
  EXPECT_STREQ(map.KeyAt(0u)->CStr(), "n:");
  EXPECT_STREQ(map.KeyAt(11u)->CStr(), "KvOemMachineIcon");
  EXPECT_FALSE(map.Contains("old"));

  test::TempDir dir;
  StringMap missing;
  EXPECT_EQ(FillDriveMap(&missing, dir.File("missing").c_str()), kOk);
  EXPECT_EQ(missing.Count(), 0u);
  EXPECT_EQ(FillDriveMap(&missing, dir.Path().c_str()), kOk);  // a directory
  EXPECT_EQ(missing.Count(), 0u);

  const std::string file =
      dir.Write("drives", U32(16) + U32(1) + StringRecord("c:", 256) + StringRecord("/x", 256));
  StringMap fromFile;
  EXPECT_EQ(FillDriveMap(&fromFile, file.c_str()), kOk);
  EXPECT_EQ(fromFile.Count(), 1u);
  EXPECT_EQ(Translated(fromFile, "{e}", "F:\\a"), "F:/a");
  EXPECT_EQ(Translated(fromFile, "{e}", "C:\\b"), "/x/b");
}

TEST(TranslatePath, BuiltInTable) {
  const struct Case {
    const char* id;
    const char* path;
    const char* translated;
  } cases[] = {
      {"{e}", "F:\\dir\\a.txt", "/card/oem/telvarion/hmi/dir/a.txt"},
      {"{e}", "c:\\x", ".//x"},
      {"{e}", "N:\\MPF\\P1.MPF", "/nckfs/_N_MPF_DIR/P1._N_MPF_DIR"},
      {"{e}", "N:\\CMA\\x", "/nckfs/_N_CMA_DIR/x"},
      {"{e}", "n:mpf", "/nckfsmpf"},
      {"{e}", "q:\\a", "q:/a"},
      {"{e}", "/card/x", "/card/x"},
      {"{e}", "f:", "/card/oem/telvarion/hmi"},
      {"{e}", "F:\\data", "/card/oem/telvarion/hmi/data"},
      {"{e}", "B:\\system\\tmp\\x", "/card/system/tmp/x"},
      {"{e}", "f", "f"},
      {"{e}", "", ""},
      {"{KvOemStartupBmp}", "$ICOstart", "/card/oem/telvarion/hmi/ico/startup.bmp"},
      {"{KvOemMachineIcon}", "$LNG", "/card/oem/telvarion/hmi/ico/mtbico.bmp"},
      {"{e}", "$icoX", "$icoX"},
      {"{unknown}", "$LNGx", ""},
  };
  StringMap map;
  FillDriveMap(&map, nullptr);
  for (const Case& c : cases) {
    EXPECT_EQ(Translated(map, c.id, c.path), c.translated) << c.path;
  }
  // "$ICO"/"$LNG" lookups add the uuids the map lacked.
  EXPECT_TRUE(map.Contains("unknown"));
  EXPECT_EQ(map.Count(), 13u);
  // An id without braces looks up the empty key.
  EXPECT_EQ(Translated(map, "nobraces", "$ICOx"), "");
  EXPECT_TRUE(map.Contains(""));

  SharedString path("F:\\a");
  EXPECT_EQ(TranslatePath(nullptr, "{e}", path), kOk);
  EXPECT_STREQ(path.CStr(), "F:\\a");
}

}  // namespace
}  // namespace cncfs
