/*
 * Replaces a file by filling a temporary one beside it and renaming that over the target. The
 * constructor only picks the temporary name; Create, the writing through TemporaryPath and Commit
 * must follow in that order. A return before a successful Commit leaves the removal to the
 * destructor, as WriteWholeFile's failure paths do.
 */
#include "OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

#include "CheckedOutputStream.h"
#include "FileStream.h"
#include "TextOutput.h"

namespace cncfs::tool {

namespace fs = std::filesystem;

OutputFile::OutputFile(const std::string& target) : target_(target) {
  // A short name of its own in the target's directory, so that the rename stays on one file
  // system and the path stays within what the library's file streams open.
  const fs::path directory = fs::path(target).parent_path();
  std::random_device random;
  std::error_code ignored;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // 24 bits keep the number to 16777215 at most, so the name never exceeds 19 characters.
    const unsigned long number = static_cast<unsigned long>(random()) & 0xFFFFFFul;
    const std::string name = ".cncfs-" + std::to_string(number) + ".tmp";
    const fs::path candidate = directory.empty() ? fs::path(name) : directory / name;
    // A check that fails with an error also yields false, so the name is taken and Create meets
    // the problem.
    if (!fs::exists(candidate, ignored)) {
      temporary_ = candidate.string();
      return;
    }
  }
  temporary_ = target + ".tmp";
}

OutputFile::~OutputFile() {
  if (committed_) return;
  std::error_code ignored;
  fs::remove(temporary_, ignored);
}

bool OutputFile::Create(std::string* error) {
  // Cleared so that a stale value from an earlier call is not reported as the reason.
  errno = 0;
  std::FILE* file = std::fopen(temporary_.c_str(), "wb");
  if (file == nullptr) {
    *error = SystemMessage(errno);
    return false;
  }
  std::fclose(file);
  return true;
}

bool OutputFile::Commit(std::string* error) {
  std::error_code code;
  fs::rename(temporary_, target_, code);
  if (code) {
    *error = code.message();
    return false;
  }
  committed_ = true;
  return true;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code code;
  const bool same = fs::equivalent(a, b, code);
  // A path that does not exist makes the comparison fail, which counts as not the same file.
  return !code && same;
}

int WriteWholeFile(const std::string& target, const std::string& bytes) {
  // What one write hands the file stream at most, whose counts are 32-bit.
  constexpr std::size_t kBlock = 1 << 20;
  OutputFile file(target);
  std::string reason;
  if (!file.Create(&reason)) {
    return Fail(kExitProblem, "cannot create a file next to " + Quoted(target) + ": " + reason);
  }
  {
    FileStream stream(file.TemporaryPath().c_str(), 0, 1);
    if (!stream.IsOpen()) {
      return Fail(kExitProblem, "cannot create a file next to " + Quoted(target));
    }
    CheckedOutputStream checked(stream);
    for (std::size_t at = 0; at < bytes.size() && !checked.Failed(); at += kBlock) {
      // 2621440 bytes go out as 1048576, 1048576 and 524288; empty bytes skip the loop and leave
      // an empty file to commit.
      const std::size_t n = bytes.size() - at < kBlock ? bytes.size() - at : kBlock;
      checked.Write(bytes.data() + at, static_cast<int32_t>(n));
    }
    if (checked.Failed()) return Fail(kExitProblem, "writing " + Quoted(target) + " failed");
  }
  if (!file.Commit(&reason)) {
    return Fail(kExitProblem, "cannot write " + Quoted(target) + ": " + reason);
  }
  return kExitOk;
}

}  // namespace cncfs::tool
