// The queries and the load sequence when memory runs out: nothing leaks, nothing is half handed
// out, and the host's pointers stay as they were on every failure.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "LibraryState.h"
#include "Memory.h"
#include "TempDir.h"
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
  bool failed = false;
  bool succeeded = false;
  for (long n = 0; n < 200 && !succeeded; ++n) {
    ElementInfo* const untouched = reinterpret_cast<ElementInfo*>(0x10);
    ElementInfo* records = untouched;
    int count = 0;
    const char* id = "{d}";
    memory_faults::FailAfter(n);
    const int root = GetRootElements(&records, &count);
    memory_faults::Disable();
    if (root != 0) {
      failed = true;
      EXPECT_EQ(records, untouched) << n;
      continue;
    }
    ASSERT_EQ(count, 2);
    EXPECT_EQ(ReleaseElementArray(&records, count), 0);
    records = untouched;
    memory_faults::FailAfter(n);
    const int children = GetElements(&id, &records, &count);
    memory_faults::Disable();
    if (children != 0) {
      EXPECT_EQ(records, untouched) << n;
      continue;
    }
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ReleaseElementArray(&records, count), 0);
    succeeded = memory_faults::Fired() == false;
  }
  EXPECT_TRUE(failed);
  EXPECT_TRUE(succeeded);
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

// Whatever allocation of a listing fails, the query it fails in answers -1 and hands nothing out,
// every other answer is the one without failure, and the next listing is whole again.
TEST(ElementQueries, ListingsUnderMemoryFailuresNeverAnswerWrongly) {
  const char* const description = R"(<root>
  <dir uuid="n" type="NCK" path="N:\MPF" attr="user"><file uuid="p" type="NCK" path="N:\MPF\P.MPF"/>
    <container uuid="c" type="VIRT" attr="oem_low"><dir uuid="o" type="CF" path="$HMIOEMDATA$o"
      attr="system"><file uuid="KvOemStartupBmp" type="VIRT" path="$ICO"/></dir></container></dir>
  <dir uuid="u" type="USB" path="G:\" special_path="$CYCOEMDATA$u" output_path="x/out.txt"/>
  <file uuid="l" type="VIRT" path="$LNG" attr="oem_high"/>
</root>
<VirtualNames><n textid="N"/><c textid="C"/><u textid="U"/><KvOemStartupBmp textid="I"/>
  <x1/><x2/><x3/><x4/><x5/><x6/><x7/><x8/><x9/><x10/><x11/><x12/>
</VirtualNames>)";
  // Sixteen names fill the text-id map's first block: the ids a listing adds to it need more.
  test::TempDir dir;
  const std::string path = dir.Write("d.xml", description);
  for (const int level : {0, 3}) {
    ASSERT_EQ(LoadXML(path.c_str(), nullptr), 1);
    SetAccLvl(level);
    bool failed = false;
    const std::vector<std::string> expected = Listing(&failed);
    ASSERT_FALSE(failed);
    ASSERT_GT(expected.size(), 2u);
    int failures = 0;
    bool complete = false;
    for (long n = 0; n < 10000 && !complete; ++n) {
      ASSERT_EQ(LoadXML(path.c_str(), nullptr), 1);
      SetAccLvl(level);
      failed = false;
      memory_faults::FailAfter(n);
      const std::vector<std::string> answers = Listing(&failed);
      memory_faults::Disable();
      complete = !memory_faults::Fired();
      if (failed) ++failures;
      for (const std::string& answer : answers) {
        EXPECT_NE(std::find(expected.begin(), expected.end(), answer), expected.end())
            << "level " << level << ", allocation " << n << ": " << answer;
      }
      bool again = false;
      EXPECT_EQ(Listing(&again), expected) << "level " << level << ", allocation " << n;
      EXPECT_FALSE(again);
    }
    EXPECT_TRUE(complete);
    EXPECT_GT(failures, 0);
    UnLoad();
  }
  SetAccLvl(3);
}

TEST(ElementQueries, LoadUnderMemoryFailures) {
  test::TempDir dir;
  const std::string path = dir.Write("d.xml", kDescription);
  bool loaded = false;
  long refused = 0;
  for (long n = 0; n < 5000 && !loaded; ++n) {
    memory_faults::FailAfter(n);
    const unsigned char result = LoadXML(path.c_str(), nullptr);
    const bool fired = memory_faults::Fired();
    memory_faults::Disable();
    EXPECT_TRUE(result == 0 || result == 1) << n;
    refused += result == 0 ? 1 : 0;
    loaded = !fired;
    if (loaded) {
      EXPECT_EQ(result, 1);
    }
    UnLoad();  // the sanitizer build reports anything a failed load left behind
  }
  EXPECT_TRUE(loaded);
  EXPECT_GT(refused, 0);  // memory for the document is among what the load needs
  EXPECT_EQ(State().elements, nullptr);
}

}  // namespace
}  // namespace cncfs
