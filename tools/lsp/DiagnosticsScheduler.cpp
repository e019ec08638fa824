/*
 * Runs analyses of changed documents after a pause, on a worker thread or, when synchronous, on
 * the caller's. Schedule stores the newest text and its due time, Work picks the document due
 * first, and RunOne analyses it, keeps the result for Latest and publishes it unless a newer
 * change, a close or shutdown came in between. mutex_ guards the documents, the settings and the
 * stop flag, and is released during analysis and publishing. publishing_ keeps Close and
 * publishing apart; whoever needs both takes it before mutex_.
 */
#include "lsp/DiagnosticsScheduler.h"

#include <utility>

#ifdef __GLIBC__
#  include <malloc.h>
#endif

namespace cncfs::tool::lsp {

namespace {

// An analysis of a text above this size is followed by giving free memory back.
constexpr std::size_t kLargeText = std::size_t{1} << 20;

}  // namespace

void GiveBackMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

DiagnosticsScheduler::DiagnosticsScheduler(std::chrono::milliseconds pause, bool synchronous,
                                           Publish publish)
    : pause_(pause), synchronous_(synchronous), publish_(std::move(publish)) {
  // Started in the body, when the members are initialised, because Work uses them at once.
  if (!synchronous_) worker_ = std::thread([this] { Work(); });
}

DiagnosticsScheduler::~DiagnosticsScheduler() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock so that the worker can't miss it between testing stop_ and starting to
    // wait.
    stop_ = true;
    for (auto& entry : documents_) {
      if (entry.second.running) entry.second.running->store(true);
    }
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  documents_.clear();
}

void DiagnosticsScheduler::Schedule(const std::string& uri, int64_t version,
                                    std::shared_ptr<const std::string> text, bool now) {
  std::unique_lock<std::mutex> lock(mutex_);
  Document& document = documents_[uri];
  document.version = version;
  document.pending = std::move(text);
  // Each change replaces the pending text and restarts the pause: with a pause of 300 ms, changes
  // at 0, 100 and 200 ms lead to one run, due at 500.
  document.due = Clock::now() + (now ? std::chrono::milliseconds(0) : pause_);
  if (document.running) document.running->store(true);
  if (synchronous_) {
    RunOne(lock, uri);
    return;
  }
  lock.unlock();
  wake_.notify_all();
}

void DiagnosticsScheduler::Close(const std::string& uri, const std::function<void()>& clear) {
  // Waits for a publish under way, and holds off others until clear has run. A run that ends later
  // finds its entry gone and publishes nothing, so clear has the last word.
  std::lock_guard<std::mutex> publishing(publishing_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = documents_.find(uri);
    if (found != documents_.end()) {
      if (found->second.running) found->second.running->store(true);
      documents_.erase(found);
    }
  }
  clear();
}

void DiagnosticsScheduler::SetSettings(const AnalysisSettings& settings) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A run already started keeps the copy it took; nothing is scheduled again here.
  settings_ = settings;
}

FinishedAnalysis DiagnosticsScheduler::Latest(const std::string& uri) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = documents_.find(uri);
  return found != documents_.end() ? found->second.latest : FinishedAnalysis{};
}

void DiagnosticsScheduler::Edit(const std::string& uri,
                                const std::shared_ptr<const std::string>& text,
                                const std::function<void(bool unshared)>& edit) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = documents_.find(uri);
  // The caller's pointer counts as one owner and a pending entry with the same text as another.
  // Once a run has taken the pending text, waiting is 0 but the count is at least 2, so edit gets
  // false. Holding the lock keeps a run from starting meanwhile.
  const long waiting = found != documents_.end() && found->second.pending == text ? 1 : 0;
  edit(text.use_count() == 1 + waiting);
}

void DiagnosticsScheduler::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    // The document whose pause ends first.
    const std::string* next = nullptr;
    Clock::time_point due = Clock::time_point::max();
    for (const auto& entry : documents_) {
      if (entry.second.pending && entry.second.due < due) {
        due = entry.second.due;
        next = &entry.first;
      }
    }
    if (next == nullptr) {
      wake_.wait(lock);
    } else if (due > Clock::now()) {
      wake_.wait_until(lock, due);
    } else {
      // A copy, because Close may erase the entry, and the key with it, while RunOne has the lock
      // released.
      const std::string uri = *next;
      RunOne(lock, uri);
    }
  }
}

// Entered with the lock held and returns with it held, though it is released in between;
// references into documents_ must not be kept across the call.
void DiagnosticsScheduler::RunOne(std::unique_lock<std::mutex>& lock, const std::string& uri) {
  Document& document = documents_[uri];
  std::shared_ptr<const std::string> text = std::move(document.pending);
  document.pending.reset();
  const int64_t version = document.version;
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  document.running = cancelled;
  const AnalysisSettings settings = settings_;
  lock.unlock();

  FinishedAnalysis finished;
  try {
    finished.analysis = Analyze(text, settings, cancelled.get());
    if (finished.analysis != nullptr) {
      finished.lines = std::make_shared<const LineIndex>(AnalysedText(*finished.analysis));
    }
  } catch (...) {
    finished = FinishedAnalysis{};  // out of memory: no analysis, and the server goes on
  }

  std::unique_lock<std::mutex> publishing(publishing_);
  lock.lock();
  // What this leaves behind is released under the lock, as Edit requires.
  FinishedAnalysis replaced;
  std::shared_ptr<const std::string> held = std::move(text);
  bool publish = false;
  const auto found = documents_.find(uri);
  // The flag's identity shows that the entry is still the one this run began with, not one closed
  // and opened again under the same uri.
  if (found != documents_.end() && found->second.running == cancelled) {
    found->second.running.reset();
    if (finished.analysis != nullptr) {
      // A run cancelled by a newer change is still the newest finished one for the requests.
      replaced = std::move(found->second.latest);
      found->second.latest = finished;
      publish = !cancelled->load() && !stop_;
    }
  }
  const bool large = held != nullptr && held->size() > kLargeText;
  if (!publish) {
    finished = FinishedAnalysis{};
    replaced = FinishedAnalysis{};
    held.reset();
    publishing.unlock();
  } else {
    replaced = FinishedAnalysis{};
    held.reset();
    lock.unlock();
    try {
      // publishing_ is still held here, so the callback must not call Close, which would wait for
      // it forever.
      publish_(uri, version, finished);
    } catch (...) {
      // Out of memory while writing: this version is not published; the next one may be.
    }
    // The copy here goes under the lock too.
    lock.lock();
    finished = FinishedAnalysis{};
  }
  if (publishing.owns_lock()) publishing.unlock();
  if (large) {
    lock.unlock();
    GiveBackMemory();
    lock.lock();
  }
}

}  // namespace cncfs::tool::lsp
