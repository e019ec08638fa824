/* A Windows host of cncfs.dll. It loads the DLL at run time, as the controller's programs do,
 * resolves the six functions by ordinal and by name, and drives them on description.xml: as XML
 * text and in the binary form, with the built-in drive table and with a drive-map file it writes
 * itself, under the paths as given and as full Windows paths. It prints a line per failed check and
 * a summary, and exits with status 1 when a check failed.
 *
 * Usage: DllHost <cncfs.dll> <description.xml> <description.kvx> <drive-map file to write> */
#include <windows.h>

#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "cncfs.h"

typedef int(__cdecl* GetElementsFunction)(const char**, ElementInfo**, int*);
typedef int(__cdecl* GetRootElementsFunction)(ElementInfo**, int*);
typedef unsigned char(__cdecl* LoadXmlFunction)(const char*, const char*);
typedef int(__cdecl* ReleaseElementArrayFunction)(ElementInfo**, int);
typedef int(__cdecl* SetAccLvlFunction)(int);
typedef unsigned char(__cdecl* UnLoadFunction)(void);

static struct {
  GetElementsFunction getElements;
  GetRootElementsFunction getRootElements;
  LoadXmlFunction loadXml;
  ReleaseElementArrayFunction releaseElementArray;
  SetAccLvlFunction setAccLvl;
  UnLoadFunction unLoad;
} api;

static int passed;
static int failed;

/* Counts a check; prints the message when it failed. */
static int Check(int ok, const char* format, ...) __attribute__((format(printf, 2, 3)));
static int Check(int ok, const char* format, ...) {
  if (ok) {
    ++passed;
    return 1;
  }
  ++failed;
  va_list arguments;
  va_start(arguments, format);
  vprintf(format, arguments);
  va_end(arguments);
  putchar('\n');
  return 0;
}

/* ---- The record layout the host compiles against. */

static void CheckLayout(void) {
  static const struct {
    const char* name;
    size_t offset;
  } fields[] = {
      {"id", offsetof(ElementInfo, id)},
      {"name", offsetof(ElementInfo, name)},
      {"spare", offsetof(ElementInfo, spare)},
      {"textId", offsetof(ElementInfo, textId)},
      {"path", offsetof(ElementInfo, path)},
      {"logicalPath", offsetof(ElementInfo, logicalPath)},
      {"accessLevel", offsetof(ElementInfo, accessLevel)},
      {"deviceType", offsetof(ElementInfo, deviceType)},
      {"kind", offsetof(ElementInfo, kind)},
  };
  Check(sizeof(ElementInfo) == 36, "record size %u, expected 36", (unsigned)sizeof(ElementInfo));
  for (unsigned i = 0; i < sizeof fields / sizeof fields[0]; ++i) {
    Check(fields[i].offset == 4 * i, "record field %s at offset %u, expected %u", fields[i].name,
          (unsigned)fields[i].offset, 4 * i);
  }
}

/* ---- The export table as the loader sees it. */

static const char* const kExportNames[6] = {"GetElements",         "GetRootElements", "LoadXML",
                                            "ReleaseElementArray", "SetAccLvl",       "UnLoad"};

/* Resolves the six functions into api; 0 when one is missing. */
static int Resolve(HMODULE dll) {
  FARPROC functions[6];
  int complete = 1;
  for (int i = 0; i < 6; ++i) {
    const FARPROC byName = GetProcAddress(dll, kExportNames[i]);
    const FARPROC byOrdinal = GetProcAddress(dll, MAKEINTRESOURCEA(i + 1));
    complete &= Check(byName != NULL, "%s: not exported by name", kExportNames[i]);
    Check(byOrdinal == byName, "ordinal %d is not %s", i + 1, kExportNames[i]);
    functions[i] = byName;
  }
  Check(GetProcAddress(dll, MAKEINTRESOURCEA(7)) == NULL, "ordinal 7 is exported");
  Check(GetProcAddress(dll, "DllMain") == NULL, "DllMain is exported");
  if (!complete) return 0;
  /* FARPROC stands for any function; the casts go through the type that matches every one. */
  api.getElements = (GetElementsFunction)(void (*)(void))functions[0];
  api.getRootElements = (GetRootElementsFunction)(void (*)(void))functions[1];
  api.loadXml = (LoadXmlFunction)(void (*)(void))functions[2];
  api.releaseElementArray = (ReleaseElementArrayFunction)(void (*)(void))functions[3];
  api.setAccLvl = (SetAccLvlFunction)(void (*)(void))functions[4];
  api.unLoad = (UnLoadFunction)(void (*)(void))functions[5];
  return 1;
}

/* ---- What description.xml lists. */

/* The drive map the host writes: "c:" -> "/x" and "n:" -> "/nc". Other drives stay untranslated. */
enum { kBuiltInTable, kDriveMapFile };

typedef struct Expected {
  const char* id;
  const char* name;
  const char* textId;
  const char* logicalPath;
  int accessLevel, deviceType, kind;
} Expected;

enum { PARTS, MAIN, CYCLE, SETUP, SERVICE, SERIAL };

static const Expected kRecords[] = {
    [PARTS] = {"{parts}", "", "T_PARTS", "/T_PARTS", 3, 3, 1},
    [MAIN] = {"{main}", "MAIN._N_MPF_DIR", "T_MAIN", "/T_PARTS/T_MAIN", 3, 3, 2},
    [CYCLE] = {"{cycle}", "c1.spf", "", "/T_PARTS/", 7, 1, 2},
    [SETUP] = {"{setup}", "o.txt", "", "/T_PARTS/", 2, 2, 2},
    [SERVICE] = {"{service}", "", "", "/", 0, 0, 1},
    [SERIAL] = {"{serial}", "a.txt", "T_SERIAL", "/T_SERIAL", 7, 5, 2},
};

/* The path field of each record: with the built-in table, with the drive-map file. */
static const char* const kPaths[][2] = {
    [PARTS] = {"/nckfs/_N_MPF_DIR/", "/nc/_N_MPF_DIR/"},
    [MAIN] = {"/nckfs/_N_MPF_DIR/MAIN._N_MPF_DIR", "/nc/_N_MPF_DIR/MAIN._N_MPF_DIR"},
    [CYCLE] = {"/card/oem/telvarion/hmi/cycles/c1.spf", "F:/cycles/c1.spf"},
    [SETUP] = {".//b/o.txt", "/x/b/o.txt"},
    [SERVICE] = {"", ""},
    [SERIAL] = {"/card/oem/telvarion/hmi/log/a.txt", "F:/log/a.txt"},
};

/* A query at an access level: GetRootElements when id is null, else GetElements(id). */
typedef struct Listing {
  int level;
  const char* id;
  int result;
  int count;
  int records[3];
} Listing;

static const Listing kListings[] = {
    {3, NULL, 0, 2, {PARTS, SERIAL}}, /* the system container is hidden */
    {0, NULL, 0, 3, {PARTS, SERVICE, SERIAL}},
    {-1, NULL, 0, 3, {PARTS, SERVICE, SERIAL}},
    {8, NULL, -1, 0, {0}},
    {3, "{parts}", 0, 2, {MAIN, CYCLE}}, /* the oem_low file is hidden */
    {2, "{parts}", 0, 3, {MAIN, CYCLE, SETUP}},
    {8, "{parts}", 0, 0, {0}},
    {3, "{service}", 0, 0, {0}}, /* hidden itself, and empty */
    {3, "{main}", 0, 0, {0}},    /* a file */
    {3, "{root}", -1, 0, {0}},
    {3, "{PARTS}", -1, 0, {0}},
    {3, "parts", -1, 0, {0}},
};

static const char* Text(const char* text) {
  return text == NULL ? "(null)" : text;
}

static int Same(const char* text, const char* expected) {
  return text != NULL && strcmp(text, expected) == 0;
}

/* Every field of record r against kRecords[expected], its path for the drive map in use. */
static void CheckRecord(const char* where, const ElementInfo* r, int expected, int map) {
  const Expected* e = &kRecords[expected];
#define CHECK_TEXT(field, text)                                                           \
  Check(Same(r->field, text), "%s, %s: " #field " \"%s\", expected \"%s\"", where, e->id, \
        Text(r->field), text)
#define CHECK_NUMBER(field)                                                                      \
  Check(r->field == e->field, "%s, %s: " #field " %d, expected %d", where, e->id, (int)r->field, \
        e->field)
  CHECK_TEXT(id, e->id);
  CHECK_TEXT(name, e->name);
  CHECK_TEXT(spare, "");
  CHECK_TEXT(textId, e->textId);
  CHECK_TEXT(path, kPaths[expected][map]);
  CHECK_TEXT(logicalPath, e->logicalPath);
  CHECK_NUMBER(accessLevel);
  CHECK_NUMBER(deviceType);
  CHECK_NUMBER(kind);
#undef CHECK_TEXT
#undef CHECK_NUMBER
}

static void CheckListing(const char* load, int map, const Listing* c) {
  char where[600];
  snprintf(where, sizeof where, "%s, level %d, %s", load, c->level, c->id ? c->id : "root");
  ElementInfo untouched;
  ElementInfo* records = &untouched;
  int count = -5;
  Check(api.setAccLvl(c->level) == c->level, "%s: SetAccLvl did not return the level", where);
  int result;
  if (c->id == NULL) {
    result = api.getRootElements(&records, &count);
  } else {
    const char* id = c->id;
    result = api.getElements(&id, &records, &count);
  }
  if (!Check(result == c->result, "%s: result %d, expected %d", where, result, c->result)) {
    return;
  }
  if (result != 0 || c->count == 0) {
    if (result == 0) Check(count == 0, "%s: count %d, expected 0", where, count);
    Check(records == &untouched, "%s: the array pointer was written", where);
    return;
  }
  if (Check(count == c->count, "%s: count %d, expected %d", where, count, c->count)) {
    for (int i = 0; i < count; ++i) CheckRecord(where, &records[i], c->records[i], map);
  }
  Check(api.releaseElementArray(&records, count) == 0, "%s: ReleaseElementArray failed", where);
  Check(records == NULL, "%s: ReleaseElementArray left the array pointer", where);
}

/* ---- Files. */

static void PutU32(FILE* file, unsigned value) {
  for (int i = 0; i < 4; ++i) putc((int)((value >> (8 * i)) & 0xFF), file);
}

/* A text as the map's file form stores it: capacity, length with the NUL, the text and its NUL. */
static void PutText(FILE* file, const char* text) {
  const size_t size = strlen(text) + 1;
  PutU32(file, 256);
  PutU32(file, (unsigned)size);
  fwrite(text, 1, size, file);
}

static int WriteDriveMap(const char* path) {
  FILE* file = fopen(path, "wb");
  if (file == NULL) return 0;
  PutU32(file, 16); /* room of the entry list */
  PutU32(file, 2);  /* entries */
  PutText(file, "c:");
  PutText(file, "/x");
  PutText(file, "n:");
  PutText(file, "/nc");
  return fclose(file) == 0;
}

/* path as a full Windows path, drive letter and backslashes: under Wine a Linux path becomes one
 * on the drive that maps the Linux root. */
static const char* WindowsPath(const char* path, char* buffer, DWORD size) {
  buffer[0] = buffer[1] = '\0';
  const DWORD length = GetFullPathNameA(path, size, buffer, NULL);
  Check(length > 0 && length < size && buffer[1] == ':', "%s: no full Windows path (%s)", path,
        buffer);
  return buffer;
}

/* ---- The checks. */

static void CheckNothingLoaded(void) {
  Check(api.unLoad() == 1, "UnLoad before any load did not return 1");
  Check(api.unLoad() == 1, "a second UnLoad did not return 1");
  ElementInfo untouched;
  ElementInfo* records = &untouched;
  int count = 0;
  const char* id = "{parts}";
  Check(api.getRootElements(&records, &count) == -1, "GetRootElements with nothing loaded");
  Check(api.getElements(&id, &records, &count) == -1, "GetElements with nothing loaded");
  Check(records == &untouched, "a failed query wrote the array pointer");
  ElementInfo* none = NULL;
  Check(api.releaseElementArray(&none, 0) == -1, "ReleaseElementArray of a null array");
  Check(api.releaseElementArray(NULL, 0) == -1, "ReleaseElementArray without an array pointer");
  Check(api.setAccLvl(5) == 5, "SetAccLvl(5) did not return 5");
}

static void CheckLoads(const char* xml, const char* kvx, const char* driveMap) {
  char xmlWindows[MAX_PATH];
  char kvxWindows[MAX_PATH];
  char mapWindows[MAX_PATH];
  const struct {
    const char* name;
    const char* description;
    const char* driveMap;
    int map;
  } loads[] = {
      {"text", xml, NULL, kBuiltInTable},
      {"text with drive map", xml, driveMap, kDriveMapFile},
      {"binary", kvx, NULL, kBuiltInTable},
      {"binary with drive map", kvx, driveMap, kDriveMapFile},
      {"text, Windows paths", WindowsPath(xml, xmlWindows, MAX_PATH),
       WindowsPath(driveMap, mapWindows, MAX_PATH), kDriveMapFile},
      {"binary, Windows path", WindowsPath(kvx, kvxWindows, MAX_PATH), NULL, kBuiltInTable},
  };
  for (unsigned i = 0; i < sizeof loads / sizeof loads[0]; ++i) {
    char where[600];
    snprintf(where, sizeof where, "%s (%s)", loads[i].name, loads[i].description);
    if (!Check(api.loadXml(loads[i].description, loads[i].driveMap) == 1, "%s: LoadXML failed",
               where)) {
      continue;
    }
    for (unsigned j = 0; j < sizeof kListings / sizeof kListings[0]; ++j) {
      CheckListing(where, loads[i].map, &kListings[j]);
    }
  }
}

static void CheckLifetimes(const char* xml) {
  char missing[MAX_PATH + 16];
  snprintf(missing, sizeof missing, "%s.missing", xml);
  Check(api.loadXml(missing, NULL) == 0, "LoadXML of a missing file did not return 0");
  ElementInfo* records = NULL;
  int count = 0;
  Check(api.getRootElements(&records, &count) == -1, "GetRootElements after a failed load");

  /* An array stays the host's across UnLoad and a new load; the access level survives both. */
  Check(api.setAccLvl(0) == 0, "SetAccLvl(0) did not return 0");
  if (!Check(api.loadXml(xml, NULL) == 1, "LoadXML(%s) failed", xml)) return;
  if (!Check(api.getRootElements(&records, &count) == 0 && count == 3,
             "GetRootElements at level 0 failed")) {
    return;
  }
  Check(api.unLoad() == 1, "UnLoad after a load did not return 1");
  ElementInfo* again = NULL;
  int countAgain = 0;
  Check(api.getRootElements(&again, &countAgain) == -1, "GetRootElements answered after UnLoad");
  Check(api.loadXml(xml, NULL) == 1, "LoadXML(%s) failed after UnLoad", xml);
  if (Check(api.getRootElements(&again, &countAgain) == 0, "GetRootElements failed after UnLoad")) {
    Check(countAgain == 3, "%d records after UnLoad and a new load, expected 3 at level 0",
          countAgain);
    Check(again != records, "a new array is the old one");
    Check(api.releaseElementArray(&again, countAgain) == 0, "ReleaseElementArray failed");
  }
  CheckRecord("old array after UnLoad", &records[2], SERIAL, kBuiltInTable);
  Check(api.releaseElementArray(&records, count) == 0 && records == NULL,
        "ReleaseElementArray of the old array after UnLoad");
  Check(api.unLoad() == 1, "the last UnLoad did not return 1");
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s <cncfs.dll> <description.xml> <description.kvx> <drive map>\n",
            argv[0]);
    return 2;
  }
  CheckLayout();
  HMODULE dll = LoadLibraryA(argv[1]);
  if (Check(dll != NULL, "LoadLibrary(%s) failed: error %lu", argv[1], GetLastError()) &&
      Resolve(dll)) {
    CheckNothingLoaded();
    if (Check(WriteDriveMap(argv[4]), "cannot write the drive map %s", argv[4])) {
      CheckLoads(argv[2], argv[3], argv[4]);
    }
    CheckLifetimes(argv[2]);
    Check(FreeLibrary(dll) != 0, "FreeLibrary failed");
  }
  printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
