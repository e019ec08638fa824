// ProcessLock: holds the one lock of the process for its lifetime, for entry points that must run
// one at a time whatever thread calls them. Waiting threads block (a pthread mutex; on Windows a
// slim reader/writer lock taken exclusively) rather than spin, since a holder may run for long.
// The lock is not recursive: code that holds it must not take it again.
#pragma once

namespace cncfs::platform {

class ProcessLock {
 public:
  ProcessLock();
  ~ProcessLock();
  ProcessLock(const ProcessLock&) = delete;
  ProcessLock& operator=(const ProcessLock&) = delete;
};

}  // namespace cncfs::platform
