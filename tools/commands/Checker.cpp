/*
 * Checks each path in turn and reports either lines of text with a closing summary or one JSON
 * array with an object per file. A file that cannot be read does not stop the run: the failure
 * goes to standard error in both forms, and the next file follows. The exit status starts as
 * success and, once a file has raised it, stays raised.
 */
#include "commands/Checker.h"

#include <algorithm>
#include <iostream>

#include "common/DriveMapTable.h"
#include "common/FindingWriter.h"
#include "common/JsonWriter.h"
#include "common/TextOutput.h"

namespace cncfs::tool {

namespace {

using Severity = Finding::Severity;

bool IsStandardInput(const std::string& path) {
  return path == "-";
}

// "1 error, 2 warnings" for the counts that are not 0.
std::string Summary(const CheckReport& report) {
  std::string summary;
  const struct {
    Severity severity;
    const char* one;
    const char* many;
  } kKinds[] = {{Severity::kError, " error", " errors"},
                {Severity::kWarning, " warning", " warnings"},
                {Severity::kNote, " note", " notes"}};
  // The order of the table is the order in the summary; counts of 1, 0 and 2 give "1 error, 2
  // notes".
  for (const auto& kind : kKinds) {
    const std::size_t count = report.Count(kind.severity);
    if (count == 0) continue;
    if (!summary.empty()) summary += ", ";
    summary += std::to_string(count) + (count == 1 ? kind.one : kind.many);
  }
  return summary.empty() ? "no problems found" : summary;
}

}  // namespace

int RunCheck(const std::vector<std::string>& paths, bool json, const FileArgument* driveMap) {
  int status = kExitOk;
  // The drive map is judged before the array is opened, so a refused one leaves no unfinished JSON
  // behind.
  if (driveMap != nullptr && !CheckDriveMapFile(*driveMap, &status)) return status;
  JsonWriter writer(std::cout);
  if (json) writer.BeginArray();
  for (const std::string& path : paths) {
    const CheckReport report =
        CheckDescription(path, false, driveMap != nullptr ? &driveMap->path : nullptr);
    const std::string file = IsStandardInput(path) ? "<stdin>" : Printable(path);
    std::string failure;
    if (report.status != CheckReport::Status::kChecked) {
      failure = report.status == CheckReport::Status::kCannotOpen
                    ? report.reason
                    : "out of memory while reading " + Quoted(path);
      Fail(kExitProblem, failure);
      status = kExitProblem;
      // Text output has nothing more to say of this file, but JSON goes on, so that the file still
      // gets its object.
      if (!json) continue;
    }
    // Findings of every severity count here, so a single note also makes the command return a
    // problem.
    if (!report.findings.empty()) status = kExitProblem;
    if (json) {
      writer.BeginObject();
      writer.Key("file");
      // JSON gets the path as given, without the escapes that the text lines use.
      writer.String(IsStandardInput(path) ? "-" : path);
      if (!failure.empty()) {
        writer.Key("failure");
        writer.String(failure);
      }
      // A file that cannot be read is an error of its own, so that a sum of the counts fails.
      writer.Key("errors");
      writer.Number(static_cast<int64_t>(report.Count(Severity::kError)) +
                    (failure.empty() ? 0 : 1));
      writer.Key("warnings");
      writer.Number(static_cast<int64_t>(report.Count(Severity::kWarning)));
      writer.Key("notes");
      writer.Number(static_cast<int64_t>(report.Count(Severity::kNote)));
      writer.Key("findings");
      writer.BeginArray();
      // This entry matches the 1 added to the errors above; it has only a severity and a message,
      // as there is no place in the file to name.
      if (!failure.empty()) {
        writer.BeginObject();
        writer.Key("severity");
        writer.String("error");
        writer.Key("message");
        writer.String(failure);
        writer.EndObject();
      }
      for (const Finding& finding : report.findings) WriteFindingJson(writer, finding);
      writer.EndArray();
      writer.EndObject();
      continue;
    }
    for (const Finding& finding : report.findings) WriteFindingLine(std::cout, file, finding);
    std::cout << file << ": " << Summary(report) << '\n';
  }
  if (json) {
    // Closes the array opened before the loop, so an empty list of paths still gives a complete,
    // empty array.
    writer.EndArray();
    writer.Finish();
  }
  return status;
}

}  // namespace cncfs::tool
