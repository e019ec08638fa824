// Runs the code under test once for each allocation it makes, with that allocation and every later
// one failing: run n lets n allocations succeed. The sweep ends after the first run in which no
// failure was injected, as the code then ran whole, or after `limit` runs.
//
//   test::AllocationSweep sweep;
//   while (sweep.Next()) {
//     ...set up, allocating freely...
//     sweep.Arm();
//     ...the code under test...
//     const bool failed = sweep.Disarm();
//     ...check the outcome, allocating freely...
//   }
//   EXPECT_TRUE(sweep.Completed());
//
// Only what runs between Arm and Disarm has allocations failed.
#pragma once

#include "Memory.h"

namespace cncfs {
namespace test {

class AllocationSweep {
 public:
  explicit AllocationSweep(long limit = 100000) : limit_(limit) {}
  AllocationSweep(const AllocationSweep&) = delete;
  AllocationSweep& operator=(const AllocationSweep&) = delete;
  // A check that returns early leaves no failure armed for the next test.
  ~AllocationSweep() { memory_faults::Disable(); }

  // Starts the next run; false once a run went through without an injected failure, or after
  // limit runs.
  bool Next() {
    if (run_ >= 0) {
      if (failedThisRun_) {
        ++failedRuns_;
      } else {
        completed_ = true;
      }
    }
    if (completed_ || run_ + 1 >= limit_) return false;
    ++run_;
    failedThisRun_ = false;
    return true;
  }
  // Lets Run() more allocations succeed and fails every one after them. A run may arm several
  // parts of the code under test in turn, each with the same count.
  void Arm() { memory_faults::FailAfter(run_); }
  // Stops failing allocations; true when an allocation failed since Arm.
  bool Disarm() {
    const bool fired = memory_faults::Fired();
    memory_faults::Disable();
    failedThisRun_ = failedThisRun_ || fired;
    return fired;
  }

  // The current run: how many allocations it lets succeed.
  long Run() const { return run_; }
  // Runs that had an allocation failed.
  long FailedRuns() const { return failedRuns_; }
  // True once a run went through without an injected failure.
  bool Completed() const { return completed_; }

 private:
  long limit_;
  long run_ = -1;
  long failedRuns_ = 0;
  bool failedThisRun_ = false;
  bool completed_ = false;
};

}  // namespace test
}  // namespace cncfs
