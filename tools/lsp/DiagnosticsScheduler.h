// When the documents are analysed: on one worker thread for them all, since the library's state
// is process-wide. Opening and saving a document analyse it at once; a change (re)arms the
// document's pause, so that a burst of changes gives one analysis, of the last version. A change
// cancels the analysis of its document that is running; a cancelled analysis publishes nothing.
// The newest finished analysis of each document is kept for the requests.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "lsp/DescriptionAnalysis.h"
#include "lsp/TextDocument.h"

namespace cncfs::tool::lsp {

// A finished analysis and the lines of the text it was made of.
struct FinishedAnalysis {
  std::shared_ptr<const DescriptionAnalysis> analysis;
  std::shared_ptr<const LineIndex> lines;
};

// Gives the heap's free memory back to the system, after a large text was parsed or analysed.
void GiveBackMemory();

class DiagnosticsScheduler {
 public:
  // Called with the finished analysis of a document's current version, on the thread that made
  // it; never for a closed document, nor after its Close.
  using Publish =
      std::function<void(const std::string& uri, int64_t version, const FinishedAnalysis&)>;

  // synchronous: no worker; every analysis runs at once on the thread that asks for it.
  DiagnosticsScheduler(std::chrono::milliseconds pause, bool synchronous, Publish publish);
  ~DiagnosticsScheduler();
  DiagnosticsScheduler(const DiagnosticsScheduler&) = delete;
  DiagnosticsScheduler& operator=(const DiagnosticsScheduler&) = delete;

  // The document's text at version is to be analysed: after the pause, or at once.
  void Schedule(const std::string& uri, int64_t version, std::shared_ptr<const std::string> text,
                bool now);
  // The document is closed: nothing of it is analysed or published any more; then clear runs,
  // before any other publication can begin.
  void Close(const std::string& uri, const std::function<void()>& clear);
  void SetSettings(const AnalysisSettings& settings);
  // The newest finished analysis of the document; empty when there is none.
  FinishedAnalysis Latest(const std::string& uri);
  // Runs edit on uri's text, with unshared telling whether nobody but the caller and the analysis
  // waiting for the pause holds it (no analysis running on it, no finished one made of it), so
  // that it may be changed in place: the waiting one is not begun while edit runs, and is
  // rescheduled with the text after it.
  void Edit(const std::string& uri, const std::shared_ptr<const std::string>& text,
            const std::function<void(bool unshared)>& edit);

 private:
  using Clock = std::chrono::steady_clock;
  struct Document {
    int64_t version = 0;
    std::shared_ptr<const std::string> pending;  // the text to analyse next, if any
    Clock::time_point due;
    std::shared_ptr<std::atomic<bool>> running;  // the cancel flag of the analysis running
    FinishedAnalysis latest;
  };

  void Work();
  // Runs the analysis of uri's pending text; called with lock held, returns with it held.
  void RunOne(std::unique_lock<std::mutex>& lock, const std::string& uri);

  const std::chrono::milliseconds pause_;
  const bool synchronous_;
  const Publish publish_;
  std::mutex publishing_;  // held while a finished analysis is checked and published, and by Close
  std::mutex mutex_;       // guards what follows; every snapshot held here is released under it
  std::condition_variable wake_;
  std::map<std::string, Document> documents_;
  AnalysisSettings settings_;
  bool stop_ = false;
  std::thread worker_;
};

}  // namespace cncfs::tool::lsp
