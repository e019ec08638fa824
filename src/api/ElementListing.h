// The listing: one sibling list of the element tree turned into element records, in two passes
// that apply the same test (not an up-directory, and visible): count, then fill.
#pragma once

#include <cstdint>

#include "FsTree.h"
#include "LogicalPathCache.h"
#include "SharedString.h"
#include "cncfs.h"

namespace cncfs {

// Adds to *count the listed elements of the cursor's sibling list; the cursor ends on the last
// sibling. False only without tree.
[[nodiscard]] bool CountVisibleChildren(FsTree* tree, uint32_t* count);
// Writes a record per listed element of the cursor's sibling list from records[*index] on,
// advancing *index, until capacity. kNotLoaded without tree or records or with capacity 0; else 0.
[[nodiscard]] int32_t FillElementInfos(FsTree* tree, ElementInfo* records, uint32_t capacity,
                                       uint32_t* index);
// FillElementInfos taking the parent levels of the logical paths from a cache of the paths of
// directories listed before, and keeping the parent's path there. Only for the library state's
// own tree and text ids: the cache holds while the tree stays and text ids are only added with
// Get, as the queries do; ReleaseState frees it. kOutOfMemory when memory for a text id or for the
// walk to the cached path ran out: some record is then not as it should be.
[[nodiscard]] int32_t FillElementInfos(FsTree* tree, ElementInfo* records, uint32_t capacity,
                                       uint32_t* index, LogicalPathCache* cache);
// *out := "/" + text id for each level from the top-level element down to the cursor's element;
// the cursor stays. kNotLoaded without tree; kOutOfMemory when memory for the walk ran out.
[[nodiscard]] int32_t BuildLogicalPath(FsTree* tree, SharedString* out);

// True when the element is listed: not an up-directory, and visible.
[[nodiscard]] bool IsListed(const FsElement& element);

}  // namespace cncfs
