// Writing the findings of a check: the message each finding's kind and data make, and a finding
// as a line of text ("FILE:LINE:COLUMN: error: …") or as a JSON object.
#pragma once

#include <ostream>
#include <string>

#include "common/DescriptionCheck.h"
#include "common/JsonWriter.h"

namespace cncfs::tool {

// "error", "warning" or "note".
const char* SeverityName(Finding::Severity severity);

// The message of a finding, made of its kind and its data.
std::string FindingMessage(const Finding& finding);

// "LINE:COLUMN", the place ("byte 12", "/root[1]/dir[2]"), or empty for the file as a whole.
std::string FindingLocation(const Finding& finding);

// The finding as one line, "FILE:LOCATION: SEVERITY: MESSAGE" (no location: "FILE: …"); file is
// the name as shown.
void WriteFindingLine(std::ostream& out, const std::string& file, const Finding& finding);

// The finding as one JSON object: severity, then line and column or place when it has them, and
// the message.
void WriteFindingJson(JsonWriter& writer, const Finding& finding);

}  // namespace cncfs::tool
