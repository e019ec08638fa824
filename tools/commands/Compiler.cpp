#include "commands/Compiler.h"

#include <algorithm>
#include <iterator>

#include "BinaryDocumentWriter.h"
#include "ResultCode.h"
#include "XmlDocument.h"
#include "commands/Checker.h"
#include "common/FindingWriter.h"
#include "common/InputFile.h"
#include "common/OutputFile.h"
#include "common/TextOutput.h"

namespace cncfs::tool {

int RunCompile(const FileArgument& input, const std::string& output, bool force) {
  const std::string& name = input.name;
  if (XmlDocument::IsBinaryPath(input.path.c_str())) {
    return UsageError("compile", "the input " + Quoted(name) + " is in the binary form already");
  }
  if (output != kStandardOutput && !XmlDocument::IsBinaryPath(output.c_str())) {
    return UsageError("compile", "the output " + Quoted(output) +
                                     " must end in .kvx, the only names the library reads as "
                                     "the binary form");
  }
  {
    std::string bytes;
    std::string error;
    if (!ReadWholeFile(input.path, name, &bytes, &error, 8)) return Fail(kExitProblem, error);
    const std::string mismatch = FormMismatch(bytes, false);
    if (!mismatch.empty()) {
      return Fail(kExitProblem, Quoted(name) + " " + mismatch + "; nothing written");
    }
  }
  // What check reports as errors makes the library stop reading or leave elements out; in the
  // binary form nobody would see where.
  const CheckReport report = CheckDescription(input.path);
  if (report.status == CheckReport::Status::kCannotOpen) return Fail(kExitProblem, report.reason);
  if (report.status == CheckReport::Status::kOutOfMemory) {
    return Fail(kExitProblem, "out of memory while reading " + Quoted(name));
  }
  // Text that does not parse gives no document, and nothing to write even with --force.
  XmlDocument document;
  const bool loaded = document.LoadFile(input.path.c_str()) == kOk;
  const std::size_t errors = report.Count(Finding::Severity::kError);
  if (errors != 0 && (!force || !loaded)) {
    // The error that says why, and how many check reports: the first; of text that does not parse,
    // the one that ends the reading, the last in the text (an empty file has only the one on the
    // whole file).
    const auto isError = [](const Finding& finding) {
      return finding.severity == Finding::Severity::kError;
    };
    auto first = std::find_if(report.findings.begin(), report.findings.end(), isError);
    if (!loaded) {
      const auto last = std::find_if(
          report.findings.rbegin(), report.findings.rend(),
          [&](const Finding& finding) { return isError(finding) && finding.line != 0; });
      if (last != report.findings.rend()) first = std::prev(last.base());
    }
    const std::string where =
        first->line != 0 ? std::to_string(first->line) + ":" + std::to_string(first->column) + ":"
        : first->place.empty() ? ""
                               : first->place + ":";
    return Fail(kExitProblem, Printable(name) + ":" + where + " " + FindingMessage(*first) + " (" +
                                  std::to_string(errors) + (errors == 1 ? " error" : " errors") +
                                  " that 'cncfs check' reports; nothing written" +
                                  (loaded ? ", --force writes it all the same)" : ")"));
  }
  if (!loaded) {
    return Fail(kExitProblem, "the document loader did not load " + Quoted(name));
  }
  if (SameFile(input.path, output)) {
    return Fail(kExitProblem, Quoted(output) + " is the input file itself; nothing written");
  }

  OutputFile file(output);
  std::string reason;
  if (!file.Create(&reason)) return Fail(kExitProblem, reason);
  const int32_t written =
      WriteBinaryDocument(document.DocumentTree(), file.TemporaryPath().c_str());
  if (written == kOutOfMemory) {
    return Fail(kExitProblem, "out of memory while writing " + Quoted(output));
  }
  if (written == kCannotOpen) {
    return Fail(kExitProblem, "cannot create a file next to " + Quoted(output));
  }
  if (written != kOk) return Fail(kExitProblem, "writing " + Quoted(output) + " failed");
  if (!file.Commit(&reason)) return Fail(kExitProblem, reason);
  return kExitOk;
}

}  // namespace cncfs::tool
