#include "Compiler.h"

#include "BinaryDocumentWriter.h"
#include "Checker.h"
#include "DescriptionReader.h"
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
  // The text is read with positions first, so that a refusal can say where the text is wrong.
  Description description;
  const ReadOutcome outcome = ReadDescription(input, &description);
  const std::string where = Printable(input) + ":" + std::to_string(outcome.line) + ":" +
                            std::to_string(outcome.column) + ": ";
  switch (outcome.status) {
    case ReadStatus::kRead:
      break;
    case ReadStatus::kCannotOpen:
      return Fail(kExitProblem, "cannot open " + Quoted(input) + ": " + outcome.reason);
    case ReadStatus::kEmpty:
      return Fail(kExitProblem, Printable(input) + ": the file is empty; nothing written");
    case ReadStatus::kSyntaxError:
      return Fail(kExitProblem, where + "syntax error at " + outcome.near + "; nothing written");
    case ReadStatus::kTooDeep:
      return Fail(kExitProblem,
                  where + "elements nested too deeply for the reader; nothing written");
    case ReadStatus::kOutOfMemory:
      return Fail(kExitProblem, "out of memory while reading " + Quoted(input));
  }
  if (outcome.endedAtNul) {
    Warn(where +
         "a NUL byte in a tag ends the reading here; the rest of the file is left out, "
         "as the library leaves it out");
  }
  // What check reports as errors makes the library stop reading or leave elements out; in the
  // binary form nobody would see where.
  std::size_t errors = outcome.endedAtNul ? 1 : 0;
  for (const Finding& finding : CheckDescription(description)) {
    if (finding.kind == Finding::Kind::kError) ++errors;
  }
  if (errors != 0 && !force) {
    return Fail(kExitProblem, Quoted(input) + " has " + std::to_string(errors) +
                                  (errors == 1 ? " error" : " errors") +
                                  " that 'cncfs check' reports; nothing written (--force writes "
                                  "it all the same)");
  }
  if (SameFile(input, output)) {
    return Fail(kExitProblem, Quoted(output) + " is the input file itself; nothing written");
  }

  XmlDocument document;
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
  if (written != kOk) return Fail(kExitProblem, "writing " + Quoted(output) + " failed");
  std::string error;
  if (!file.Commit(&error)) {
    return Fail(kExitProblem, "cannot write " + Quoted(output) + ": " + error);
  }
  return kExitOk;
}

}  // namespace cncfs::tool
