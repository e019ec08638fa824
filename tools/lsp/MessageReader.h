// The framing of the protocol's messages on a byte stream: a header of "Name: value" lines, each
// ended by CRLF, of which Content-Length gives the size of the body, then a blank line, then the
// body. What is not a header is skipped up to the next blank line, with a line in the log.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace cncfs::tool::lsp {

// Where the messages come from: standard input, or bytes in memory.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to size bytes into buffer, waiting for at least one; 0 at the end of the stream.
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
  // Whether the stream comes to its end without waiting on anyone, as bytes in memory do.
  virtual bool EndsByItself() const { return false; }
};

// The bytes of a string, as a stream.
class MemorySource final : public ByteSource {
 public:
  MemorySource(const char* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t Read(char* buffer, std::size_t size) override;
  bool EndsByItself() const override { return true; }

 private:
  const char* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Standard input, in binary mode, as the bytes arrive.
std::unique_ptr<ByteSource> StandardInputSource();

class MessageReader {
 public:
  enum class Status {
    kMessage,   // *body holds the next message's body
    kTooLarge,  // a message above the limit was skipped without being held
    kEnd,       // the stream ended (inside a message too)
  };
  using Log = std::function<void(const std::string&)>;

  MessageReader(ByteSource& source, std::size_t limit, Log log);

  Status Next(std::string* body);

 private:
  static constexpr std::size_t kLongestHeaderLine = 8192;
  enum class Line { kText, kTooLong, kEnd };

  // Reads the next header line without its line end into *line.
  Line ReadLine(std::string* line);
  // Makes at least one more byte available in the buffer; false at the end of the stream.
  bool Fill();

  ByteSource& source_;
  std::size_t limit_;
  Log log_;
  std::unique_ptr<char[]> buffer_;
  std::size_t begin_ = 0;  // the bytes not read yet are buffer_[begin_, end_)
  std::size_t end_ = 0;
};

}  // namespace cncfs::tool::lsp
