// When documents are analysed: bursts coalesce into one analysis of the last version after the
// pause, a closed document publishes nothing, and a text is edited in place only while no
// analysis holds it.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lsp/DiagnosticsScheduler.h"

namespace cncfs::tool::lsp {
namespace {

using namespace std::chrono_literals;

const char kText[] = "<root>\n  <dir uuid=\"a\" type=\"NKC\"/>\n</root>\n";

// What a scheduler published, and a wait for it.
class Published {
 public:
  DiagnosticsScheduler::Publish Sink() {
    return [this](const std::string& uri, int64_t version, const FinishedAnalysis& finished) {
      std::lock_guard<std::mutex> lock(mutex_);
      EXPECT_EQ(uri, "u");
      EXPECT_NE(finished.analysis, nullptr);
      versions_.push_back(version);
      changed_.notify_all();
    };
  }
  // The versions published once count are, or after a few seconds.
  std::vector<int64_t> Wait(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, 10s, [&] { return versions_.size() >= count; });
    return versions_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int64_t> versions_;
};

std::shared_ptr<const std::string> Text() {
  return std::make_shared<std::string>(kText);
}

TEST(DiagnosticsScheduler, ABurstGivesOneAnalysisOfTheLastVersionAfterThePause) {
  Published published;
  DiagnosticsScheduler scheduler(30ms, false, published.Sink());
  scheduler.Schedule("u", 1, Text(), true);
  EXPECT_EQ(published.Wait(1), (std::vector<int64_t>{1}));
  for (int64_t version = 2; version <= 20; ++version)
    scheduler.Schedule("u", version, Text(), false);
  EXPECT_EQ(published.Wait(2), (std::vector<int64_t>{1, 20}));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(published.Wait(2), (std::vector<int64_t>{1, 20}));
  EXPECT_NE(scheduler.Latest("u").analysis, nullptr);
  EXPECT_NE(scheduler.Latest("u").lines, nullptr);
}

TEST(DiagnosticsScheduler, AClosedDocumentPublishesNothingMore) {
  Published published;
  bool cleared = false;
  {
    DiagnosticsScheduler scheduler(20ms, false, published.Sink());
    scheduler.Schedule("u", 1, Text(), false);
    scheduler.Close("u", [&] { cleared = true; });
    EXPECT_TRUE(cleared);
    std::this_thread::sleep_for(80ms);
    EXPECT_EQ(scheduler.Latest("u").analysis, nullptr);
  }
  EXPECT_EQ(published.Wait(0), (std::vector<int64_t>{}));
}

TEST(DiagnosticsScheduler, EditsInPlaceOnlyWhileNoAnalysisHoldsTheText) {
  for (const bool synchronous : {false, true}) {
    SCOPED_TRACE(synchronous);
    Published published;
    DiagnosticsScheduler scheduler(1h, synchronous, published.Sink());
    std::shared_ptr<const std::string> text = Text();
    // Waiting for the pause, the analysis has not taken the text yet.
    if (!synchronous) {
      scheduler.Schedule("u", 1, text, false);
      scheduler.Edit("u", text, [](bool unshared) { EXPECT_TRUE(unshared); });
    }
    scheduler.Schedule("u", 2, text, true);
    published.Wait(1);
    // The finished analysis holds it now.
    scheduler.Edit("u", text, [](bool unshared) { EXPECT_FALSE(unshared); });
    const std::shared_ptr<const std::string> other = Text();
    scheduler.Edit("u", other, [](bool unshared) { EXPECT_TRUE(unshared); });
  }
}

}  // namespace
}  // namespace cncfs::tool::lsp
