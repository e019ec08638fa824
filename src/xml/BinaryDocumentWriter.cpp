/*
 * Serialises a whole tree into memory first and copies the finished bytes to a file in one write.
 * The tree's Save goes through a wrapper that forwards each call to the memory stream and latches
 * any short write, which is checked before the file is opened. Running out of memory while saving
 * therefore returns without opening the path.
 */
#include "BinaryDocumentWriter.h"

#include "CrcMemoryStream.h"
#include "FileStream.h"
#include "ResultCode.h"

namespace cncfs {

namespace {

// Passes writes on to the framing stream and remembers whether one of them fell short, since the
// tree's Save reports nothing.
class CheckedOutput : public OutputStream {
 public:
  explicit CheckedOutput(CrcMemoryStream& target) : target_(target) {}

  bool IsOpen() const override { return target_.IsOpen(); }
  void Rewind() override { target_.Rewind(); }
  bool IsEof() override { return target_.IsEof(); }
  void Close() override { target_.Close(); }
  int32_t GetError() const override { return target_.GetError(); }
  int32_t Open(const char* path) override { return target_.Open(path); }
  int32_t Write(const void* buffer, int32_t length) override {
    const int32_t written = target_.Write(buffer, length);
    if (written != length) failed_ = true;
    return written;
  }
  // Goes through Write so that a short final block sets failed_ too; the flag argument is not
  // passed on.
  int32_t WriteFinal(const void* buffer, int32_t length, bool) override {
    return Write(buffer, length);
  }
  bool Failed() const { return failed_; }

 private:
  CrcMemoryStream& target_;
  bool failed_ = false;
};

}  // namespace

int32_t WriteBinaryDocument(XmlTree& tree, const char* path) {
  CrcMemoryStream memory(4096, nullptr);
  if (!memory.IsOpen()) return kOutOfMemory;
  CheckedOutput checked(memory);
  tree.Save(checked);
  if (checked.Failed()) return kOutOfMemory;
  FileStream file(path, 0, 1);
  if (!file.IsOpen()) return kCannotOpen;
  const int32_t size = memory.Size();
  // A partial write counts as failure, and what was already written stays in the file.
  if (file.Write(memory.Data(), size) != size) return kStreamWriteFailed;
  return kOk;
}

}  // namespace cncfs
