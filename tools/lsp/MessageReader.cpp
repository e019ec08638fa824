/*
 * Cuts a byte stream into message bodies and supplies two streams to cut, one over standard input
 * and one over memory. Next reads header lines through ReadLine, which takes its bytes from a
 * buffer that Fill tops up, and then takes the body by the length the header gave. The buffer
 * outlives each call, so bytes read beyond one message start the next. Bad headers and oversized
 * bodies are logged and skipped, after which reading goes on.
 */
#include "lsp/MessageReader.h"

#include <algorithm>
#include <cstring>

#include "common/StandardStreams.h"

#ifdef _WIN32
#  include <io.h>
#else
#  include <unistd.h>
#  include <cerrno>
#endif

namespace cncfs::tool::lsp {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
// Must stay in lower case: only the line's characters are lowered before comparing.
constexpr char kLengthName[] = "content-length:";

class StandardInput final : public ByteSource {
 public:
  StandardInput() { SetBinaryStandardInput(); }
  std::size_t Read(char* buffer, std::size_t size) override {
#ifdef _WIN32
    // _read takes an unsigned count and returns an int, so the request is capped at 1 << 30 to fit
    // both.
    const int got = _read(0, buffer, static_cast<unsigned>(std::min<std::size_t>(size, 1 << 30)));
    return got > 0 ? static_cast<std::size_t>(got) : 0;
#else
    for (;;) {
      const ssize_t got = read(0, buffer, size);
      if (got >= 0) return static_cast<std::size_t>(got);
      // A read interrupted by a signal is tried again; any other error counts as the end of the
      // stream.
      if (errno != EINTR) return 0;
    }
#endif
  }
};

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Where the header name Content-Length begins in line, matched without regard to case; npos.
std::size_t FindLengthName(const std::string& line) {
  const std::size_t n = sizeof(kLengthName) - 1;
  // Written as a sum because line.size() - n would wrap around for a line shorter than the name.
  for (std::size_t at = 0; at + n <= line.size(); ++at) {
    std::size_t i = 0;
    while (i < n && Lower(line[at + i]) == kLengthName[i]) ++i;
    if (i == n) return at;
  }
  return std::string::npos;
}

// The decimal number value holds, blanks around it allowed; false for anything else, and for a
// number that does not fit.
bool ParseLength(const std::string& value, std::size_t* length) {
  std::size_t at = value.find_first_not_of(" \t");
  std::size_t last = value.find_last_not_of(" \t");
  if (at == std::string::npos) return false;
  std::size_t number = 0;
  for (; at <= last; ++at) {
    const char c = value[at];
    if (c < '0' || c > '9') return false;
    const std::size_t digit = static_cast<std::size_t>(c - '0');
    // Tests before multiplying, so number never wraps. With a 64-bit size_t, 1844674407370955161
    // may still take the digit 5 but not 6.
    if (number > (static_cast<std::size_t>(-1) - digit) / 10) return false;
    number = number * 10 + digit;
  }
  *length = number;
  return true;
}

}  // namespace

std::size_t MemorySource::Read(char* buffer, std::size_t size) {
  const std::size_t n = std::min(size, size_ - at_);
  if (n > 0) std::memcpy(buffer, data_ + at_, n);
  at_ += n;
  return n;
}

std::unique_ptr<ByteSource> StandardInputSource() {
  return std::make_unique<StandardInput>();
}

MessageReader::MessageReader(ByteSource& source, std::size_t limit, Log log)
    : source_(source), limit_(limit), log_(std::move(log)), buffer_(new char[kBufferSize]) {}

bool MessageReader::Fill() {
  // Refills only once everything is consumed, so resetting begin_ loses no unread byte.
  if (begin_ < end_) return true;
  begin_ = 0;
  end_ = source_.Read(buffer_.get(), kBufferSize);
  return end_ > 0;
}

MessageReader::Line MessageReader::ReadLine(std::string* line) {
  line->clear();
  bool tooLong = false;
  for (;;) {
    if (!Fill()) return Line::kEnd;
    const char* start = buffer_.get() + begin_;
    const char* feed = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
    const std::size_t n = feed != nullptr ? static_cast<std::size_t>(feed - start) : end_ - begin_;
    if (!tooLong) {
      // A line past the limit is still consumed to its line feed, but no more of it is stored.
      const std::size_t room = kLongestHeaderLine - line->size();
      line->append(start, std::min(n, room));
      tooLong = n > room;
    }
    begin_ += n;
    if (feed != nullptr) {
      ++begin_;
      break;
    }
  }
  if (tooLong) return Line::kTooLong;
  // Done after the loop because the CR and the LF may arrive in different fills.
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return Line::kText;
}

MessageReader::Status MessageReader::Next(std::string* body) {
  std::string line;
  for (;;) {
    // One header, up to its blank line.
    bool any = false;
    bool malformed = false;
    bool hasLength = false;
    std::size_t length = 0;
    for (;;) {
      const Line read = ReadLine(&line);
      if (read == Line::kEnd) return Status::kEnd;
      if (read == Line::kText && line.empty()) break;
      any = true;
      if (read == Line::kTooLong) {
        malformed = true;
        continue;
      }
      // A header after stray bytes (the rest of a body shorter than its header said) is read
      // from its name on.
      const std::size_t name = FindLengthName(line);
      if (name != std::string::npos) {
        // Stray bytes also excuse the lines before them: for "}Content-Length: 20" one byte is
        // logged and the header counts as well formed again.
        if (name > 0) {
          log_("skipped " + std::to_string(name) + " bytes before a header");
          malformed = false;
        }
        hasLength = ParseLength(line.substr(name + sizeof(kLengthName) - 1), &length);
        if (!hasLength) malformed = true;
        continue;
      }
      if (line.find(':') == std::string::npos) malformed = true;
      // Content-Type and any other header are taken and passed over: the body is UTF-8 JSON.
    }
    if (!any) continue;  // a blank line between messages
    if (malformed || !hasLength) {
      // The body's extent is not relied on here, so whatever follows is read as header lines up to
      // the next blank line.
      log_(malformed ? "skipped a malformed header" : "skipped a header without Content-Length");
      continue;
    }
    if (length > limit_) {
      log_("skipped a message of " + std::to_string(length) + " bytes, above the limit of " +
           std::to_string(limit_));
      // Drains the body through the buffer, leaving the next call at the following header.
      for (std::size_t left = length; left > 0;) {
        if (!Fill()) return Status::kEnd;
        const std::size_t n = std::min(left, end_ - begin_);
        begin_ += n;
        left -= n;
      }
      return Status::kTooLarge;
    }
    body->clear();
    body->resize(length);
    // Buffered bytes go first; if they fall short the buffer is empty, so the rest can be read
    // straight into body without losing order.
    std::size_t got = std::min(length, end_ - begin_);
    std::memcpy(&(*body)[0], buffer_.get() + begin_, got);
    begin_ += got;
    while (got < length) {
      const std::size_t n = source_.Read(&(*body)[got], length - got);
      if (n == 0) {
        log_("the input ended inside a message");
        return Status::kEnd;
      }
      got += n;
    }
    return Status::kMessage;
  }
}

}  // namespace cncfs::tool::lsp
