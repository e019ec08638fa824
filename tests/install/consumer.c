/* A host of the installed library: loads the description named on the command line, lists the
 * visible top-level elements and the children of each directory, and gives every array back. */
#include <cncfs.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (LoadXML(argv[1], NULL) != 1) {
    fprintf(stderr, "cannot load %s\n", argv[1]);
    return 1;
  }
  SetAccLvl(3);
  ElementInfo* top = NULL;
  int count = 0;
  if (GetRootElements(&top, &count) != 0) return 1;
  for (int i = 0; i < count; ++i) {
    printf("%s %s\n", top[i].id, top[i].path);
    if (top[i].kind != 1) continue;
    const char* id = top[i].id;
    ElementInfo* children = NULL;
    int n = 0;
    if (GetElements(&id, &children, &n) == 0 && n > 0) {
      for (int j = 0; j < n; ++j) printf("  %s %s\n", children[j].id, children[j].path);
      ReleaseElementArray(&children, n);
    }
  }
  ReleaseElementArray(&top, count);
  UnLoad();
  return top == NULL ? 0 : 1;
}
