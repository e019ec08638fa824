/* A host of cncfs.dll built the way the Microsoft toolchain builds one, with none of its C runtime,
 * which this machine does not have: compiled by clang for the target i686-pc-windows-msvc,
 * freestanding, and linked by lld-link against the archive's cncfs.lib and an import library of
 * the system's msvcrt.dll, from which it takes the four functions it declares itself. It prints
 * what the README's C example prints, in the same form:
 *
 * Usage: BareHost DESCRIPTION
 *
 * The entry point is Start; there is no main and no start-up code of a C runtime. */
#include "cncfs.h"

typedef struct {
  int newMode;
} StartupInfo;

__declspec(dllimport) int __cdecl __getmainargs(int* argc, char*** argv, char*** environment,
                                                int expandWildcards, StartupInfo* info);
__declspec(dllimport) int __cdecl printf(const char* format, ...);
__declspec(dllimport) int __cdecl fflush(void* stream);
__declspec(dllimport) void __cdecl exit(int status);

static int List(int argc, char** argv) {
  if (argc != 2) {
    printf("usage: %s DESCRIPTION\n", argv[0]);
    return 2;
  }
  if (!LoadXML(argv[1], 0)) {
    printf("cannot load the description %s\n", argv[1]);
    return 1;
  }
  SetAccLvl(3);
  ElementInfo* top = 0;
  int count = 0;
  if (GetRootElements(&top, &count) == 0) {
    for (int i = 0; i < count; ++i) {
      printf("%s %s %s\n", top[i].id, top[i].textId, top[i].path);
      if (top[i].kind == 1) {
        const char* id = top[i].id;
        ElementInfo* children = 0;
        int n = 0;
        if (GetElements(&id, &children, &n) == 0 && n > 0) {
          for (int j = 0; j < n; ++j) printf("  %s %s\n", children[j].id, children[j].path);
          ReleaseElementArray(&children, n);
        }
      }
    }
    ReleaseElementArray(&top, count);
  }
  UnLoad();
  return 0;
}

void __cdecl Start(void) {
  int argc = 0;
  char** argv = 0;
  char** environment = 0;
  StartupInfo info = {0};
  if (__getmainargs(&argc, &argv, &environment, 0, &info) != 0) exit(3);
  const int status = List(argc, argv);
  fflush(0);  // every stream
  exit(status);
}
