// The style and the script of the report page. The page carries its tree as data; the script
// decodes it once and draws only the rows that are open and on screen.
#pragma once

namespace cncfs::tool {

extern const char kReportStyle[];
extern const char kReportScript[];

}  // namespace cncfs::tool
