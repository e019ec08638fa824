// The queries and the load sequence when memory runs out: nothing leaks, nothing is half handed
// out, and the host's pointers stay as they were on every failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "AllocationSweep.h"
#include "BinaryDocumentWriter.h"
#include "FileStream.h"
#include "LibraryState.h"
#include "Memory.h"
#include "ResultCode.h"
#include "StringMap.h"
#include "TempDir.h"
#include "XmlDocument.h"
#include "cncfs.h"

namespace cncfs {
namespace {

const char* const kDescription = R"(<root>
  <dir uuid="d" type="NCK" path="N:\MPF"><file uuid="f" type="CF" path="F:\x"/></dir>
  <file uuid="g" type="USB" path="$ICO"/>
</root>
<VirtualNames><d textid="D"/><f textid="F"/></VirtualNames>)";

TEST(ElementQueries, QueriesUnderMemoryFailures) {
  test::TempDir dir;
  const std::string path = dir.Write("d.xml", kDescription);
  ASSERT_EQ(LoadXML(path.c_str(), nullptr), 1);
  test::AllocationSweep sweep(200);
  while (sweep.Next()) {
    ElementInfo* const untouched = reinterpret_cast<ElementInfo*>(0x10);
    ElementInfo* records = untouched;
    int count = 0;
    const char* id = "{d}";
    sweep.Arm();
    const int root = GetRootElements(&records, &count);
    sweep.Disarm();
    if (root != 0) {
      EXPECT_EQ(records, untouched) << sweep.Run();
      continue;
    }
    ASSERT_EQ(count, 2);
    EXPECT_EQ(ReleaseElementArray(&records, count), 0);
    records = untouched;
    sweep.Arm();
    const int children = GetElements(&id, &records, &count);
    sweep.Disarm();
    if (children != 0) {
      EXPECT_EQ(records, untouched) << sweep.Run();
      continue;
    }
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ReleaseElementArray(&records, count), 0);
  }
  EXPECT_GT(sweep.FailedRuns(), 0);
  EXPECT_TRUE(sweep.Completed());
  UnLoad();
}

// The logical paths of a deep chain, some levels without text ids and some with long ones, are
// the same whichever order its directories are listed in: top down, which takes each parent's
// path from the one kept for the directory above, bottom up, and with a reload between.
TEST(ElementQueries, DeepLogicalPathsInAnyOrder) {
  constexpr int kLevels = 400;
  std::string text = "<root>";
  std::string names = "<VirtualNames>";
  for (int i = 0; i < kLevels; ++i) {
    text += "<dir uuid='d" + std::to_string(i) + "' type='VIRT'><file uuid='f" + std::to_string(i) +
            "' type='VIRT'/>";
    if (i % 3 != 1) {
      names += "<d" + std::to_string(i) + " textid='" + std::string(i % 7 == 0 ? 30 : 2, 't') +
               std::to_string(i) + "'/>";
    }
  }
  for (int i = 0; i < kLevels; ++i) text += "</dir>";
  text += "</root>" + names + "</VirtualNames>";
  test::TempDir dir;
  const std::string path = dir.Write("deep.xml", text);
  // The logical path of the file of each level, as the text ids make it, cut to 259 characters.
  std::vector<std::string> expected;
  std::string parent;
  for (int i = 0; i < kLevels; ++i) {
    parent += "/" + (i % 3 != 1 ? std::string(i % 7 == 0 ? 30 : 2, 't') + std::to_string(i) : "");
    expected.push_back((parent + "/").substr(0, 259));
  }
  for (const bool topDown : {true, false, true}) {
    ASSERT_EQ(LoadXML(path.c_str(), nullptr), 1);
    SetAccLvl(0);
    for (int step = 0; step < kLevels; ++step) {
      const int level = topDown ? step : kLevels - 1 - step;
      const std::string id = "{d" + std::to_string(level) + "}";
      const char* ids = id.c_str();
      ElementInfo* records = nullptr;
      int count = 0;
      ASSERT_EQ(GetElements(&ids, &records, &count), 0) << level;
      ASSERT_GE(count, 1);
      EXPECT_STREQ(records[0].id, ("{f" + std::to_string(level) + "}").c_str());
      EXPECT_EQ(std::string(records[0].logicalPath), expected[level]) << level;
      ReleaseElementArray(&records, count);
    }
    UnLoad();
  }
  SetAccLvl(3);
}

// One record as text, and a whole listing (the root's records, then each directory's, depth
// first) as the texts of its queries' answers: the result and the records of each.
std::string Text(const ElementInfo& e) {
  return std::string(e.id) + "|" + e.name + "|" + e.textId + "|" + e.path + "|" + e.logicalPath +
         "|" + std::to_string(e.accessLevel) + "|" + std::to_string(e.deviceType) + "|" +
         std::to_string(e.kind);
}

std::vector<std::string> Listing(bool* failed) {
  std::vector<std::string> answers;
  std::vector<std::string> pending = {""};
  while (!pending.empty()) {
    const std::string id = pending.back();
    pending.pop_back();
    ElementInfo* const untouched = reinterpret_cast<ElementInfo*>(0x10);
    ElementInfo* records = untouched;
    int count = 0;
    const char* text = id.c_str();
    const int result =
        id.empty() ? GetRootElements(&records, &count) : GetElements(&text, &records, &count);
    if (result != 0) {
      if (records != untouched) answers.push_back("pointer written on failure");
      *failed = true;
      continue;
    }
    std::string answer = id + ":";
    for (int i = 0; i < count && records != untouched; ++i) {
      answer += Text(records[i]) + ";";
      if ((records[i].kind & 1) != 0) pending.emplace_back(records[i].id);
    }
    if (count > 0) ReleaseElementArray(&records, count);
    answers.push_back(answer);
  }
  return answers;
}

// A description with every kind of element the listing knows: levels, containers, path variables,
// "$ICO" and "$LNG" entries, display names, and a path and a uuid too long for the listing's
// buffers. Sixteen names fill the text-id map's first block: the ids a listing adds need more.
std::string RestrictedDescription() {
  return R"(<root>
  <dir uuid="n" type="NCK" path="N:\MPF" attr="user"><file uuid="p" type="NCK" path="N:\MPF\P.MPF"/>
    <container uuid="c" type="VIRT" attr="oem_low"><dir uuid="o" type="CF" path="$HMIOEMDATA$o"
      attr="system"><file uuid="KvOemStartupBmp" type="VIRT" path="$ICO"/></dir></container></dir>
  <dir uuid="u" type="USB" path="G:\" special_path="$CYCOEMDATA$u" output_path="x/out.txt"/>
  <file uuid="l" type="VIRT" path="$LNG" attr="oem_high"/>
  <file uuid="long" type="NCK" path="N:\MPF\)" +
         std::string(1100, 'm') + R"(\CMA"/>
  <file uuid=")" +
         std::string(1100, 'i') + R"(" type="VIRT" path="$ICO"/>
</root>
<VirtualNames><n textid="N"/><c textid="C"/><u textid="U"/><KvOemStartupBmp textid="I"/>
  <x1/><x2/><x3/><x4/><x5/><x6/><x7/><x8/><x9/><x10/><x11/><x12/>
</VirtualNames>)";
}

// Whatever allocation of a listing fails, the query it fails in answers -1 and hands nothing out,
// every other answer is the one without failure, and the next listing is whole again.
TEST(ElementQueries, ListingsUnderMemoryFailuresNeverAnswerWrongly) {
  test::TempDir dir;
  const std::string path = dir.Write("d.xml", RestrictedDescription());
  for (const int level : {0, 3}) {
    ASSERT_EQ(LoadXML(path.c_str(), nullptr), 1);
    SetAccLvl(level);
    bool failed = false;
    const std::vector<std::string> expected = Listing(&failed);
    ASSERT_FALSE(failed);
    ASSERT_GT(expected.size(), 2u);
    int failures = 0;
    test::AllocationSweep sweep(10000);
    while (sweep.Next()) {
      ASSERT_EQ(LoadXML(path.c_str(), nullptr), 1);
      SetAccLvl(level);
      failed = false;
      sweep.Arm();
      const std::vector<std::string> answers = Listing(&failed);
      sweep.Disarm();
      if (failed) ++failures;
      for (const std::string& answer : answers) {
        EXPECT_NE(std::find(expected.begin(), expected.end(), answer), expected.end())
            << "level " << level << ", allocation " << sweep.Run() << ": " << answer;
      }
      bool again = false;
      EXPECT_EQ(Listing(&again), expected) << "level " << level << ", allocation " << sweep.Run();
      EXPECT_FALSE(again);
    }
    EXPECT_TRUE(sweep.Completed());
    EXPECT_GT(failures, 0);
    UnLoad();
  }
  SetAccLvl(3);
}

// The whole listing at levels 0 and 3 of what is loaded; "failed" when a query failed.
std::vector<std::string> ListingsAtLevels() {
  std::vector<std::string> both;
  for (const int level : {0, 3}) {
    SetAccLvl(level);
    bool failed = false;
    for (std::string& answer : Listing(&failed)) both.push_back(std::move(answer));
    if (failed) both.emplace_back("failed");
  }
  SetAccLvl(3);
  return both;
}

// XML text is converted while it is parsed, the binary form from its document tree: both give
// the same state, whatever the sections hold. Cases: text inside elements and sections, hidden
// directories with children, errors that end a section, several sections of each kind, "root"
// nodes below the top level, a display name twice.
TEST(ElementQueries, TextAndBinaryFormsGiveTheSameListing) {
  const char* const cases[] = {
      R"(<?xml version="1.0"?><root><dir uuid="a" type="T">text</dir>
         <dir uuid="h" type="T" hide_in_xtm="true"><dir uuid="hh" type="T">t</dir></dir>
         <dir uuid="b" type="T"><dir uuid="c" type="T">in</dir><file uuid="d" type="T"/></dir>
         <file uuid="e" type="T">txt</file></root>
         <VirtualNames><a textid="A"/><b textid="B">x</b><c textid="C"><d textid="D"/></c>
         </VirtualNames>)",
      R"(<root>text</root><root><dir uuid="a" type="T"><file uuid="x"/><file uuid="y" type="T"/>
         </dir><file uuid="z" type="T"/></root><root><dir uuid="q" type="T"><root>
         <file uuid="inner" type="T"/></root></dir></root>
         <VirtualNames><a textid="A"/><a textid="A2"/><q textid="Q"/></VirtualNames>
         <VirtualNames><q textid="Q2"/></VirtualNames>
         <other><root><file uuid="no" type="T"/></root></other>)",
      R"(<root><dir uuid="a" type="T"><dir uuid="b" type="T"><bogus uuid="c" type="T"/>
         <file uuid="d" type="T"/></dir><file uuid="e" type="T"/></dir><file uuid="f" type="T"/>
         </root><root><file uuid="r" type="T" attr="root|user"/><file uuid="s" type="T"/></root>
         <root><container uuid="k" type="T" attr="oem_low"><file uuid="m" type="T"
         path="$TMP$m"/></container></root><root/><VirtualNames/>)",
  };
  test::TempDir dir;
  for (const char* description : cases) {
    const std::string text = dir.Write("d.xml", description);
    const std::string binary = dir.File("d.kvx");
    {
      XmlDocument document;
      ASSERT_EQ(document.LoadFile(text.c_str()), kOk) << description;
      ASSERT_EQ(WriteBinaryDocument(document.DocumentTree(), binary.c_str()), kOk);
    }
    ASSERT_EQ(LoadXML(text.c_str(), nullptr), 1);
    const std::vector<std::string> fromText = ListingsAtLevels();
    ASSERT_EQ(LoadXML(binary.c_str(), nullptr), 1);
    EXPECT_EQ(ListingsAtLevels(), fromText) << description;
    EXPECT_GT(fromText.size(), 2u);
  }
  UnLoad();
}

// Whatever allocation of LoadXML fails, in either form of the description, with the built-in
// drive table or a drive-map file, the load either fails with nothing loaded or gives exactly the
// listing of a load without failure; nothing is left behind either way.
TEST(ElementQueries, LoadUnderMemoryFailuresFailsOrLoadsTheWholeDescription) {
  test::TempDir dir;
  const std::string text = dir.Write("d.xml", RestrictedDescription());
  const std::string binary = dir.File("d.kvx");
  {
    XmlDocument document;
    ASSERT_EQ(document.LoadFile(text.c_str()), kOk);
    ASSERT_EQ(WriteBinaryDocument(document.DocumentTree(), binary.c_str()), kOk);
  }
  const std::string map = dir.File("drives.map");
  {
    StringMap drives;
    const char* const rows[][2] = {
        {"n:", "/nc"}, {"g:", "/usb"}, {"KvOemStartupBmp", "F:\\ico\\s.bmp"}, {"l", "H:\\lang"}};
    for (const auto& row : rows) ASSERT_TRUE(drives.Insert(row[0], row[1]));
    FileStream file(map.c_str(), 0, 1);
    ASSERT_TRUE(file.IsOpen());
    drives.Save(file);
  }
  for (const std::string& description : {text, binary}) {
    for (const char* driveMap : {static_cast<const char*>(nullptr), map.c_str()}) {
      SCOPED_TRACE(description + (driveMap != nullptr ? " with a drive-map file" : ""));
      ASSERT_EQ(LoadXML(description.c_str(), driveMap), 1);
      const std::vector<std::string> expected = ListingsAtLevels();
      ASSERT_EQ(std::count(expected.begin(), expected.end(), "failed"), 0);
      UnLoad();
      const long live = memory_faults::LiveBlocks();
      long failedLoads = 0;
      long identical = 0;
      test::AllocationSweep sweep;
      while (sweep.Next()) {
        sweep.Arm();
        const unsigned char result = LoadXML(description.c_str(), driveMap);
        const bool fired = sweep.Disarm();
        if (result == 1) {
          EXPECT_EQ(ListingsAtLevels(), expected) << "allocation " << sweep.Run();
          ++identical;
        } else {
          EXPECT_EQ(result, 0);
          EXPECT_TRUE(fired) << sweep.Run();
          ++failedLoads;
          // Nothing is loaded: no state, or, when the text itself could not be read, no element.
          EXPECT_TRUE(State().elements == nullptr || State().elements->Root() == nullptr)
              << "allocation " << sweep.Run();
          EXPECT_EQ(ListingsAtLevels(), std::vector<std::string>({"failed", "failed"}));
        }
        UnLoad();
        EXPECT_EQ(memory_faults::LiveBlocks(), live) << "allocation " << sweep.Run();
      }
      EXPECT_TRUE(sweep.Completed());
      EXPECT_GT(sweep.FailedRuns(), 0);
      RecordProperty((description == text ? "text" : "binary") +
                         std::string(driveMap != nullptr ? "_map" : "") + "_failed_identical",
                     std::to_string(failedLoads) + "/" + std::to_string(identical));
    }
  }
}

}  // namespace
}  // namespace cncfs
