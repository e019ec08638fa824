/*
 * Turns a text description into the binary form in one pass of guarded steps, each returning its
 * exit code at the first failure. The two names are judged first, then the input is checked,
 * loaded afresh from its path, and its tree written to a temporary path. Commit comes last, so it
 * runs only after a complete write.
 */
#include "Compiler.h"

#include <algorithm>

#include "BinaryDocumentWriter.h"
#include "Checker.h"
#include "OutputFile.h"
#include "ResultCode.h"
#include "TextOutput.h"
#include "XmlDocument.h"

namespace cncfs::tool {

int RunCompile(const std::string& input, const std::string& output, bool force) {
  if (XmlDocument::IsBinaryPath(input.c_str())) {
    return UsageError("the input " + Quoted(input) + " is in the binary form already");
  }
  if (!XmlDocument::IsBinaryPath(output.c_str())) {
    return UsageError("the output " + Quoted(output) +
                      " must end in .kvx, the only names the library reads as the binary form");
  }
  // What check reports as errors makes the library stop reading or leave elements out; in the
  // binary form nobody would see where.
  const CheckReport report = CheckDescription(input);
  if (report.status == CheckReport::Status::kCannotOpen) {
    return Fail(kExitProblem, "cannot open " + Quoted(input) + ": " + report.reason);
  }
  if (report.status == CheckReport::Status::kOutOfMemory) {
    return Fail(kExitProblem, "out of memory while reading " + Quoted(input));
  }
  // Force overrides only these findings; the open and memory failures above end the command either
  // way.
  const std::size_t errors = report.Count(Finding::Severity::kError);
  if (errors != 0 && !force) {
    // The first error, and how many check reports.
    const auto first = std::find_if(
        report.findings.begin(), report.findings.end(),
        [](const Finding& finding) { return finding.severity == Finding::Severity::kError; });
    const std::string where =
        first->line != 0 ? std::to_string(first->line) + ":" + std::to_string(first->column) + ":"
        : first->place.empty() ? ""
                               : first->place + ":";
    return Fail(kExitProblem, Printable(input) + ":" + where + " " + first->message + " (" +
                                  std::to_string(errors) + (errors == 1 ? " error" : " errors") +
                                  " that 'cncfs check' reports; nothing written, --force writes "
                                  "it all the same)");
  }
  // IsBinaryPath has accepted one name and rejected the other, so the names differ here; a match
  // means one file under two names, such as a link.
  if (SameFile(input, output)) {
    return Fail(kExitProblem, Quoted(output) + " is the input file itself; nothing written");
  }

  XmlDocument document;
  // With force, a description with errors gets this far, so the load can still fail.
  if (document.LoadFile(input.c_str()) != kOk) {
    return Fail(kExitProblem, "the document loader did not load " + Quoted(input));
  }
  OutputFile file(output);
  std::string reason;
  if (!file.Create(&reason)) {
    return Fail(kExitProblem, "cannot create a file next to " + Quoted(output) + ": " + reason);
  }
  const int32_t written =
      WriteBinaryDocument(document.DocumentTree(), file.TemporaryPath().c_str());
  if (written == kOutOfMemory) {
    return Fail(kExitProblem, "out of memory while writing " + Quoted(output));
  }
  if (written == kCannotOpen) {
    return Fail(kExitProblem, "cannot create a file next to " + Quoted(output));
  }
  // Any other failure must also return here, or Commit would take up an incomplete file.
  if (written != kOk) return Fail(kExitProblem, "writing " + Quoted(output) + " failed");
  std::string error;
  if (!file.Commit(&error)) {
    return Fail(kExitProblem, "cannot write " + Quoted(output) + ": " + error);
  }
  return kExitOk;
}

}  // namespace cncfs::tool
