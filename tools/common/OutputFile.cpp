/*
 * Builds an output under a temporary name and puts it in place only once it is complete. The
 * constructor merely picks the name, Create makes the empty file, the caller fills it through
 * TemporaryPath and closes it, and Commit renames it over the target or copies it to standard
 * output. The committed_ flag tells the destructor whether a temporary file is still to be
 * removed. WriteWholeFile runs this sequence for bytes already in memory, but sends them straight
 * out when the target is standard output.
 */
#include "common/OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <random>

#include "CheckedOutputStream.h"
#include "FileStream.h"
#include "common/InputFile.h"
#include "common/StandardStreams.h"
#include "common/TextOutput.h"

namespace cncfs::tool {

namespace fs = std::filesystem;

namespace {

bool IsStandardOutput(const std::string& target) {
  return target == kStandardOutput;
}

// Writes bytes to standard output as they are.
bool WriteStandardOutput(const std::string& bytes) {
  SetBinaryStandardOutput();
  std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  std::cout.flush();
  return static_cast<bool>(std::cout);
}

}  // namespace

OutputFile::OutputFile(const std::string& target) : target_(target) {
  // A short name of its own in the target's directory, so that the rename stays on one file
  // system and the path stays within what the library's file streams open.
  std::error_code ignored;
  const fs::path directory =
      IsStandardOutput(target) ? fs::temp_directory_path(ignored) : fs::path(target).parent_path();
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Keeps 24 bits, so the number has at most eight digits (16777215) and the name at most 19
    // characters.
    const unsigned long number = static_cast<unsigned long>(random()) & 0xFFFFFFul;
    const std::string name = ".cncfs-" + std::to_string(number) + ".tmp";
    const fs::path candidate = directory.empty() ? fs::path(name) : directory / name;
    // An error during the check also gives false, so the candidate is taken and Create is left to
    // report the trouble.
    if (!fs::exists(candidate, ignored)) {
      temporary_ = candidate.string();
      return;
    }
  }
  temporary_ = (IsStandardOutput(target) ? (directory / "cncfs").string() : target) + ".tmp";
}

OutputFile::~OutputFile() {
  // Still false after a failed step and after a copy to standard output, so both end with the
  // temporary file removed.
  if (committed_) return;
  std::error_code ignored;
  fs::remove(temporary_, ignored);
}

bool OutputFile::Create(std::string* error) {
  std::error_code ignored;
  if (!IsStandardOutput(target_)) {
    // Asked before anything is written: a temporary file beside a directory could be created and
    // filled, and only the final rename would fail.
    if (fs::is_directory(target_, ignored)) {
      *error = Quoted(target_) + " is a directory, not a file";
      return false;
    }
    // Empty for a bare name such as out.xml, which means the current directory, so the folder
    // checks are skipped.
    const fs::path folder = fs::path(target_).parent_path();
    if (!folder.empty() && !fs::exists(folder, ignored)) {
      *error = "cannot write " + Quoted(target_) + ": the folder " + Quoted(folder.string()) +
               " does not exist";
      return false;
    }
    if (!folder.empty() && !fs::is_directory(folder, ignored)) {
      *error =
          "cannot write " + Quoted(target_) + ": " + Quoted(folder.string()) + " is not a folder";
      return false;
    }
  }
  errno = 0;
  // The temporary directory is everyone's: the file there is created new, never through a link.
  std::FILE* file =
      IsStandardOutput(target_) ? CreateNewFile(temporary_) : std::fopen(temporary_.c_str(), "wb");
  if (file == nullptr) {
    *error =
        IsStandardOutput(target_)
            ? "cannot create a temporary file " + Quoted(temporary_) + ": " + SystemMessage(errno)
            : "cannot create a file next to " + Quoted(target_) + ": " + SystemMessage(errno);
    return false;
  }
  std::fclose(file);
  return true;
}

bool OutputFile::Commit(std::string* error) {
  if (IsStandardOutput(target_)) {
    std::string bytes;
    // The file is read completely first, so a read failure is reported before any byte reaches
    // standard output.
    if (!ReadWholeFile(temporary_, temporary_, &bytes, error)) return false;
    if (!WriteStandardOutput(bytes)) {
      *error = "writing the output failed";
      return false;
    }
    return true;  // the destructor removes the temporary file
  }
  std::error_code code;
  fs::rename(temporary_, target_, code);
  if (code) {
    *error = "cannot write " + Quoted(target_) + ": " + code.message();
    return false;
  }
  committed_ = true;
  return true;
}

bool SameFile(const std::string& a, const std::string& b) {
  if (IsStandardOutput(a) || IsStandardOutput(b)) return false;
  std::error_code code;
  // Sets code when the files cannot be compared, for example when neither exists; that counts as
  // not the same.
  const bool same = fs::equivalent(a, b, code);
  return !code && same;
}

int WriteWholeFile(const std::string& target, const std::string& bytes) {
  if (IsStandardOutput(target)) {
    return WriteStandardOutput(bytes) ? kExitOk : Fail(kExitProblem, "writing the output failed");
  }
  // What one write hands the file stream at most, whose counts are 32-bit.
  constexpr std::size_t kBlock = 1 << 20;
  OutputFile file(target);
  std::string reason;
  if (!file.Create(&reason)) return Fail(kExitProblem, reason);
  {
    // The inner scope ends the stream before Commit, since Windows may refuse to rename a file
    // that is still open.
    FileStream stream(file.TemporaryPath().c_str(), 0, 1);
    if (!stream.IsOpen()) {
      return Fail(kExitProblem, "cannot create a file next to " + Quoted(target));
    }
    CheckedOutputStream checked(stream);
    // For 2621440 bytes the writes take 1048576, 1048576 and 524288. Empty input skips the loop,
    // so the target becomes an empty file.
    for (std::size_t at = 0; at < bytes.size() && !checked.Failed(); at += kBlock) {
      const std::size_t n = bytes.size() - at < kBlock ? bytes.size() - at : kBlock;
      // A failed write is kept by the checked stream, which the loop asks.
      static_cast<void>(checked.Write(bytes.data() + at, static_cast<int32_t>(n)));
    }
    if (checked.Failed()) return Fail(kExitProblem, "writing " + Quoted(target) + " failed");
  }
  if (!file.Commit(&reason)) return Fail(kExitProblem, reason);
  return kExitOk;
}

}  // namespace cncfs::tool
