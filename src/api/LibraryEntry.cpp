// The shared library's own unit. Its functions are those of the api library, linked in whole;
// on Windows this unit also holds the entry routine, which has nothing to set up or tear down.
#include "cncfs.h"

#ifdef _WIN32
#  include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
  return TRUE;
}
#endif
