// The queries and the load sequence when memory runs out: nothing leaks, nothing is half handed
// out, and the host's pointers stay as they were on every failure.
#include <gtest/gtest.h>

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
