// The drive map: filling it, and translating stored paths into controller paths.
#include "DriveMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AllocationSweep.h"
#include "FileStream.h"
#include "Memory.h"
#include "ResultCode.h"
#include "StreamBytes.h"
#include "TempDir.h"

namespace cncfs {
namespace {

using test::StringRecord;
using test::U32;

std::string Translated(StringMap& map, const char* id, const char* path) {
  SharedString text(path);
  EXPECT_TRUE(TranslatePath(&map, id, text));
  return text.CStr();
}

TEST(FillDriveMap, BuiltInTableOrFile) {
  StringMap map;
  EXPECT_EQ(FillDriveMap(nullptr, nullptr), kNotLoaded);
  EXPECT_TRUE(map.Insert("old", "x"));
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
  ASSERT_EQ(FillDriveMap(&map, nullptr), 0);
  for (const Case& c : cases) {
    EXPECT_EQ(Translated(map, c.id, c.path), c.translated) << c.path;
  }
  // "$ICO"/"$LNG" lookups read the map without adding the uuids it lacks, so a later path whose
  // drive key is such a uuid translates as before.
  EXPECT_FALSE(map.Contains("unknown"));
  EXPECT_EQ(map.Count(), 12u);
  EXPECT_EQ(Translated(map, "{q:}", "$ICOx"), "");
  EXPECT_EQ(Translated(map, "{other}", "q:\\a"), "q:/a");
  // An id without braces looks up the empty key.
  EXPECT_EQ(Translated(map, "nobraces", "$ICOx"), "");
  EXPECT_FALSE(map.Contains(""));

  SharedString path("F:\\a");
  EXPECT_TRUE(TranslatePath(nullptr, "{e}", path));
  EXPECT_STREQ(path.CStr(), "F:\\a");
}

// Whatever the file holds, reading it whole first gives the entries that reading it from the
// file gives: the same bytes, the same ends of the data.
TEST(FillDriveMap, WholeFileGivesTheEntriesOfTheFile) {
  const std::string three = U32(16) + U32(3) + StringRecord("c:", 256) + StringRecord("./", 256) +
                            StringRecord("k", 600) + StringRecord(std::string(400, 'v'), 400) +
                            StringRecord("c:", 256) + StringRecord("/again", 256);
  std::vector<std::string> files = {
      "",
      U32(16) + U32(0xFFFFFFFFu) + three.substr(8),
      U32(0xFFFFFFFFu) + U32(0x7FFFFFFFu) + three.substr(8),
      U32(16) + U32(1) + U32(4) + U32(300) + std::string(300, 'k') + StringRecord("v", 256),
      U32(16) + U32(1) + U32(256) + U32(2) + "c:" + StringRecord("v", 256),
      U32(16) + U32(1) + U32(0xFFFFFFFFu) + U32(3) + "c:" + '\0' + StringRecord("./", 256),
      U32(16) + U32(2) + StringRecord("a:", 100000) + StringRecord("/far", 256),
  };
  for (std::size_t n = 1; n <= three.size(); ++n) files.push_back(three.substr(0, n));
  test::TempDir dir;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string path = dir.Write("map" + std::to_string(i), files[i]);
    StringMap streamed;
    EXPECT_TRUE(streamed.Insert("old", "entry"));
    FileStream file(path.c_str(), 1, 0);
    ASSERT_TRUE(file.IsOpen());
    static_cast<void>(streamed.Load(file));
    StringMap filled;
    EXPECT_TRUE(filled.Insert("old", "entry"));
    EXPECT_EQ(FillDriveMap(&filled, path.c_str()), kOk);
    EXPECT_EQ(filled.Count(), streamed.Count()) << i;
    EXPECT_TRUE(filled.Equals(streamed)) << i;
  }
}

// The buffer translation gives TranslatePath's text with TranslatePath's lookups, whether it fits
// the buffer or is made in a string, for one path alone and for a translator that translates many
// in turn and remembers the drives it met (more than it keeps, in either letter case).
TEST(TranslatePathText, SameTextAndLookupsAsTranslatePath) {
  const std::string longTail(1500, 'x');
  const std::string manyMpf = "N:\\" + [] {
    std::string s;
    for (int i = 0; i < 120; ++i) s += "MPF\\";
    return s;
  }();
  const struct Case {
    const char* id;
    std::string path;
  } cases[] = {
      {"{e}", "F:\\dir\\a.txt"},
      {"{e}", "c:\\x"},
      {"{e}", "N:\\MPF\\P1.MPF"},
      {"{e}", "N:\\CMA\\x"},
      {"{e}", "n:mpf"},
      {"{e}", "n:MPFCMA\\CMAMPF\\MPMPFF"},
      {"{e}", "N:"},
      {"{e}", "N"},
      {"{e}", "f"},
      {"{e}", ""},
      {"{e}", "q:\\a"},
      {"{e}", "/card/x"},
      {"{e}", "ab\\c"},
      {"{e}", "AB\\c"},
      {"{e}", "Z:\\"},
      // Translated to 12 characters, as many as the smallest buffer holds bytes: one too many
      // with the terminator.
      {"{e}", "N:123456"},
      {"{e}", "c:1234567890"},
      {"{KvOemStartupBmp}", "$ICOstart"},
      {"{KvOemMachineIcon}", "$LNG"},
      {"{e}", "$icoX"},
      {"{unknown}", "$LNGx"},
      {"{unknown}", "$ICO"},
      {"nobraces", "$ICOx"},
      {"{e}", "F:\\" + longTail},
      {"{e}", manyMpf},
      {"{deep}", "$ICO"},
      {"{n}", "$ICO"},
  };
  for (const uint32_t size : {1024u, 12u, 1u, 0u}) {
    for (const bool builtIn : {true, false}) {
      StringMap reference;
      StringMap map;
      for (StringMap* m : {&reference, &map}) {
        ASSERT_EQ(FillDriveMap(m, nullptr), 0);
        if (!builtIn) {
          *m->Get("n:") = "/MPF/CMA\\";  // the map's own path is replaced in as well
          static_cast<void>(m->Insert("", "/empty"));
          static_cast<void>(m->Insert("f", "/one"));
          static_cast<void>(m->Insert("ab", "/two\\"));
          static_cast<void>(m->Insert("deep", ("N:\\MPF\\" + longTail).c_str()));
          static_cast<void>(m->Insert("n", "n:CMA"));
        }
      }
      DriveTranslator translator(&map);
      for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
          SCOPED_TRACE(c.path + " " + std::to_string(size) + " " + std::to_string(builtIn));
          SharedString expected(c.path.c_str());
          ASSERT_TRUE(TranslatePath(&reference, c.id, expected));
          const SharedString path(c.path.c_str());
          std::vector<char> buffer(size + 1, '#');
          SpilledText spill;
          const char* text = TranslatePathText(&map, c.id, path, buffer.data(), size, &spill);
          EXPECT_STREQ(text, expected.CStr());
          EXPECT_STREQ(path.CStr(), c.path.c_str());
          EXPECT_EQ(buffer[size], '#');  // nothing written past the buffer
          SpilledText kept;
          const TranslatedText translated =
              translator.Translate(c.id, path.CStr(), buffer.data(), size, &kept);
          ASSERT_NE(translated.text, nullptr);
          EXPECT_STREQ(translated.text, expected.CStr());
          EXPECT_EQ(translated.length, expected.Length());
          EXPECT_EQ(translated.lastSlash, expected.FindLast('/'));
          EXPECT_EQ(buffer[size], '#');
          EXPECT_TRUE(map.Equals(reference));
        }
      }
    }
  }
  const SharedString path("F:\\a");
  char buffer[16];
  SpilledText spill;
  EXPECT_STREQ(TranslatePathText(nullptr, "{e}", path, buffer, sizeof buffer, &spill), "F:\\a");
  DriveTranslator none(nullptr);
  const TranslatedText untranslated = none.Translate("{e}", "F:\\a/b", buffer, 0, &spill);
  EXPECT_STREQ(untranslated.text, "F:\\a/b");
  EXPECT_EQ(untranslated.length, 6u);
  EXPECT_EQ(untranslated.lastSlash, 4);
}

// A text too long for the buffer, or a uuid too long to be looked up where it stands, needs
// memory; without it there is no text rather than a wrong one.
TEST(TranslatePathText, NoTextWhenMemoryForALongOneRunsOut) {
  StringMap map;
  ASSERT_EQ(FillDriveMap(&map, nullptr), 0);
  const std::string uuid(2000, 'u');
  ASSERT_TRUE(map.Insert(uuid.c_str(), "N:\\MPF"));
  const SharedString longPath(("N:\\" + std::string(1500, 'p')).c_str());
  const SharedString icon("$ICO");
  const SharedString longId(("{" + uuid + "}").c_str());
  const struct Case {
    const SharedString& id;
    const SharedString& path;
    std::string expected;
  } cases[] = {
      {icon, longPath, "/nckfs/" + std::string(1500, 'p')},
      {longId, icon, "/nckfs/_N_MPF_DIR"},
  };
  for (const Case& c : cases) {
    char buffer[1024];
    SpilledText spill;
    memory_faults::FailAfter(0);
    EXPECT_EQ(TranslatePathText(&map, c.id, c.path, buffer, sizeof buffer, &spill), nullptr);
    memory_faults::Disable();
    EXPECT_STREQ(TranslatePathText(&map, c.id, c.path, buffer, sizeof buffer, &spill),
                 c.expected.c_str());
    // The string form fails likewise at whichever step memory runs out.
    test::AllocationSweep sweep;
    while (sweep.Next()) {
      SharedString path = c.path;
      sweep.Arm();
      const bool translated = TranslatePath(&map, c.id, path);
      if (sweep.Disarm()) {
        EXPECT_FALSE(translated) << sweep.Run();
      } else {
        EXPECT_TRUE(translated);
        EXPECT_EQ(path.CStr(), c.expected);
      }
    }
    EXPECT_TRUE(sweep.Completed());
    EXPECT_GT(sweep.FailedRuns(), 1);
  }
}

}  // namespace
}  // namespace cncfs
