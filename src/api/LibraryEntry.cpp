// The six functions of cncfs.h: each holds the process's one lock for its whole call, so that
// calls run one at a time and each sees one whole state, and hands the call to the library
// object. On Windows the entry routine stands beside them; it has nothing to set up or tear down.
#include "Library.h"
#include "ProcessLock.h"
#include "cncfs.h"

#ifdef _WIN32
#  include <windows.h>
#endif

extern "C" {

CNCFS_API unsigned char CNCFS_CALL LoadXML(const char* descriptionPath,
                                           const char* driveMapPath) noexcept {
  const cncfs::platform::ProcessLock lock;
  return cncfs::TheLibrary().Load(descriptionPath, driveMapPath);
}

CNCFS_API int CNCFS_CALL SetAccLvl(int level) noexcept {
  const cncfs::platform::ProcessLock lock;
  return cncfs::TheLibrary().SetLevel(level);
}

CNCFS_API int CNCFS_CALL GetRootElements(ElementInfo** records, int* count) noexcept {
  const cncfs::platform::ProcessLock lock;
  return cncfs::TheLibrary().Roots(records, count);
}

CNCFS_API int CNCFS_CALL GetElements(const char** id, ElementInfo** records, int* count) noexcept {
  const cncfs::platform::ProcessLock lock;
  return cncfs::TheLibrary().Children(id, records, count);
}

CNCFS_API int CNCFS_CALL ReleaseElementArray(ElementInfo** records, int count) noexcept {
  const cncfs::platform::ProcessLock lock;
  return cncfs::TheLibrary().Release(records, count);
}

CNCFS_API unsigned char CNCFS_CALL UnLoad(void) noexcept {
  const cncfs::platform::ProcessLock lock;
  return cncfs::TheLibrary().Unload();
}

#ifdef _WIN32
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
  return TRUE;
}
#endif

}  // extern "C"
