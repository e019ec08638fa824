/* cncfs: what the file system of a CNC controller looks like to a user.
 *
 * A host loads a description of the controller's logical file system (XML text, or the binary
 * ".kvx" form) and a drive-map file with LoadXML, sets the access level of its user with
 * SetAccLvl, and lists what that user may see with GetRootElements and GetElements. Every record
 * array a query hands out belongs to the host until it gives it back with ReleaseElementArray;
 * arrays stay valid across UnLoad and later loads.
 *
 * The library keeps one state per process. It may be called from any thread: each of the six
 * functions holds one process-wide lock for its whole call, so calls run one at a time and each
 * sees one whole state (a listing made of several calls sees whatever loads and levels other
 * threads set between them). It writes no files, reads no environment and logs nothing. */
#ifndef CNCFS_H
#define CNCFS_H

#include <stdint.h>

#if defined(_WIN32)
#  define CNCFS_CALL __cdecl
#  if defined(CNCFS_BUILDING)
#    define CNCFS_API __declspec(dllexport)
#  else
#    define CNCFS_API __declspec(dllimport)
#  endif
#else
#  define CNCFS_CALL
#  define CNCFS_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#  define CNCFS_NOEXCEPT noexcept
extern "C" {
#else
#  define CNCFS_NOEXCEPT
#endif

/* One listed element. The six texts are NUL-terminated, each in a buffer of its own (256 bytes,
 * path and logicalPath 260), cut to fit. On a 32-bit target the record is 36 bytes. */
typedef struct ElementInfo {
  char* id;            /* "{" + uuid + "}" */
  char* name;          /* the last component of the element's path */
  char* spare;         /* always empty */
  char* textId;        /* the element's text id for display; empty when it has none */
  char* path;          /* where the element lives on the controller */
  char* logicalPath;   /* "/" + text id for each level from the top-level element down */
  int32_t accessLevel; /* 0 system, 1 oem_high, 2 oem_low, 3 user, 7 none given */
  int32_t deviceType;  /* 0 VIRT or other, 1 CF, 2 USB, 3 NCK, 4 PLC, 5 RS232 */
  int32_t kind;        /* 1 directory, 2 file */
} ElementInfo;

/* The visible children of the element whose id *id names ("{" + uuid + "}", braces included).
 * 0 with *records set to a new array of *count records; 0 with *count 0 and *records untouched
 * when the element has no visible child; -1 when nothing is loaded, no element has that id, or
 * memory ran out (then *records is untouched). */
CNCFS_API int CNCFS_CALL GetElements(const char** id, ElementInfo** records,
                                     int* count) CNCFS_NOEXCEPT;

/* The visible top-level elements: 0 with *records set to a new array of *count records, or -1
 * (nothing loaded, nothing visible, or memory ran out) with *records untouched. */
CNCFS_API int CNCFS_CALL GetRootElements(ElementInfo** records, int* count) CNCFS_NOEXCEPT;

/* Replaces the state by the description at descriptionPath (a name ending in ".kvx", in any case,
 * is the binary form) with the drive map of the file at driveMapPath, or the built-in drive table
 * when it is null. 1 when loaded; 0 when the description could not be opened, read or parsed (the
 * library then lists nothing) or memory ran out. */
CNCFS_API unsigned char CNCFS_CALL LoadXML(const char* descriptionPath,
                                           const char* driveMapPath) CNCFS_NOEXCEPT;

/* Frees an array a query handed out, with the buffers of its first count records, and sets
 * *records to null. 0, or -1 when there is no array. */
CNCFS_API int CNCFS_CALL ReleaseElementArray(ElementInfo** records, int count) CNCFS_NOEXCEPT;

/* Sets the access level of later queries: an element is visible when its level is at least this
 * one (lower is more privileged). 3 until set. Returns level. */
CNCFS_API int CNCFS_CALL SetAccLvl(int level) CNCFS_NOEXCEPT;

/* Releases the state; the access level stays. Always 1. */
CNCFS_API unsigned char CNCFS_CALL UnLoad(void) CNCFS_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* CNCFS_H */
