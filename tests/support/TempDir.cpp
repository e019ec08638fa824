// Temporary directories for tests.
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace cncfs::test {

TempDir::TempDir() {
#ifdef _WIN32
  // There is no mkdtemp: try random names until one is created (creation fails when it exists).
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device random;
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    const std::filesystem::path candidate = base / ("cncfs-test-" + std::to_string(random()));
    std::error_code error;
    // The error-code form returns false when the name exists as well as on failure, so path_ stays
    // empty and the loop draws another name.
    if (std::filesystem::create_directory(candidate, error)) path_ = candidate.string();
  }
  if (path_.empty()) ADD_FAILURE() << "cannot create a directory in " << base.string();
#else
  std::string pattern = (std::filesystem::temp_directory_path() / "cncfs-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the six X's, so it needs the string's own buffer, not a
  // constant.
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create " << pattern;
  path_ = pattern;
#endif
}

TempDir::~TempDir() {
  // Taking an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& name, const std::string& content) const {
  const std::string path = File(name);
  // The temporary stream closes at the end of the statement, so the content is flushed before the
  // path is returned.
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace cncfs::test
