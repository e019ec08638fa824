#include "ProcessLock.h"

#ifdef _WIN32
#  include <windows.h>
#else
#  include <pthread.h>
#endif

namespace cncfs::platform {

namespace {

// Statically initialised, so usable before and during static initialisation of other objects.
#ifdef _WIN32
SRWLOCK g_lock = SRWLOCK_INIT;
#else
pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
#endif

}  // namespace

#ifdef _WIN32

ProcessLock::ProcessLock() {
  AcquireSRWLockExclusive(&g_lock);
}

ProcessLock::~ProcessLock() {
  ReleaseSRWLockExclusive(&g_lock);
}

#else

ProcessLock::ProcessLock() {
  pthread_mutex_lock(&g_lock);
}

ProcessLock::~ProcessLock() {
  pthread_mutex_unlock(&g_lock);
}

#endif

}  // namespace cncfs::platform
