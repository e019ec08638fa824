/*
 * Builds the complete binary form in memory before opening the file, so running out of memory
 * there leaves the file at path untouched.
 */
#include "BinaryDocumentWriter.h"

#include "CheckedOutputStream.h"
#include "CrcMemoryStream.h"
#include "FileStream.h"
#include "ResultCode.h"

namespace cncfs {

int32_t WriteBinaryDocument(XmlTree& tree, const char* path) {
  CrcMemoryStream memory(4096, nullptr);
  if (!memory.IsOpen()) return kOutOfMemory;
  CheckedOutputStream checked(memory);
  tree.Save(checked);
  // Save's own result is dropped; failure is read from the stream it wrote through.
  if (checked.Failed()) return kOutOfMemory;
  FileStream file(path, 0, 1);
  if (!file.IsOpen()) return kCannotOpen;
  const int32_t size = memory.Size();
  if (file.Write(memory.Data(), size) != size) return kStreamWriteFailed;
  return kOk;
}

}  // namespace cncfs
