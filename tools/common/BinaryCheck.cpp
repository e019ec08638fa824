#include "common/BinaryCheck.h"

#include <cstring>

#include "BinaryFrames.h"

namespace cncfs::tool {

namespace {

// What a frame holds, named only when it is damaged: a part ("the capacity of", "the text of",
// ...) of an item ("the name", "the value", ...) of an attribute (0: none) of a node (0: none).
struct Where {
  const char* part = "";
  const char* item = "";
  uint32_t attribute = 0;
  uint32_t node = 0;
};

std::string Describe(const Where& where) {
  std::string text = std::string(where.part) + where.item;
  if (where.attribute != 0) text += " of attribute " + std::to_string(where.attribute);
  if (where.node != 0) text += " of node " + std::to_string(where.node);
  return text;
}

// Reads the frames with the library's frame reader, verifying each checksum, which the library
// does not. Every frame read takes bytes of the file, so counts however large end at its end.
class FrameReader {
 public:
  explicit FrameReader(const std::string& bytes) : frames_(bytes.data(), bytes.size()) {}

  const BinaryDamage& Damage() const { return damage_; }
  uint64_t Offset() const { return frames_.Offset(); }
  uint64_t Left() const { return frames_.Left(); }

  // One frame of length payload bytes whose checksum matches; false with the damage recorded.
  bool Frame(uint64_t length, const char** payload, const Where& where) {
    FrameCursor::Problem problem = FrameCursor::Problem::kNone;
    const uint64_t at = Offset();
    *payload = length <= Left() ? frames_.Frame<true>(static_cast<std::size_t>(length), &problem)
                                : nullptr;
    if (*payload != nullptr) return true;
    if (problem == FrameCursor::Problem::kChecksum) {
      return Fail(at, "the checksum of " + Describe(where) + " does not match its bytes");
    }
    return Fail(at, "the file ends inside " + Describe(where));
  }
  bool Integer(uint32_t* value, const Where& where) {
    const char* payload = nullptr;
    if (!Frame(4, &payload, where)) return false;
    *value = LittleEndian32(payload);
    return true;
  }
  // A string: its capacity, its length n (at least 1) and its n bytes, the last and only zero.
  bool String(Where where) {
    uint32_t capacity = 0;
    uint32_t length = 0;
    where.part = "the capacity of ";
    if (!Integer(&capacity, where)) return false;
    const uint64_t start = Offset();
    where.part = "the length of ";
    if (!Integer(&length, where)) return false;
    if (length == 0) return Fail(start, Describe(where) + " is 0, not at least 1");
    const uint64_t content = Offset();
    const char* text = nullptr;
    where.part = "the text of ";
    if (!Frame(length, &text, where)) return false;
    if (text[length - 1] != '\0') {
      return Fail(content, Describe(where) + " does not end with a zero byte");
    }
    if (std::memchr(text, '\0', length - 1) != nullptr) {
      return Fail(content, Describe(where) + " holds a zero byte before its end");
    }
    return true;
  }
  bool Fail(uint64_t offset, std::string problem) {
    if (!damage_.found) damage_ = {true, offset, std::move(problem)};
    return false;
  }

 private:
  FrameCursor frames_;
  BinaryDamage damage_;
};

}  // namespace

bool HasIntactFirstFrame(const std::string& bytes) {
  FrameCursor frames(bytes.data(), bytes.size());
  uint32_t count = 0;
  FrameCursor::Problem problem = FrameCursor::Problem::kNone;
  return frames.Integer<true>(&count, &problem);
}

BinaryDamage FindBinaryDamage(const std::string& bytes) {
  FrameReader in(bytes);
  if (bytes.empty()) {
    in.Fail(0, "the file is empty: it holds no document");
    return in.Damage();
  }
  uint32_t count = 0;
  if (!in.Integer(&count, Where{"", "the node count"})) return in.Damage();
  if (count == 0) {
    in.Fail(0, "the node count is 0: the file holds no document");
    return in.Damage();
  }
  uint32_t previous = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t start = in.Offset();
    const uint32_t node = i + 1;
    uint32_t capacity = 0;
    uint32_t attributes = 0;
    if (!in.String(Where{"", "the name", 0, node}) ||
        !in.Integer(&capacity, Where{"", "the attribute capacity", 0, node}) ||
        !in.Integer(&attributes, Where{"", "the attribute count", 0, node})) {
      return in.Damage();
    }
    for (uint32_t a = 1; a <= attributes; ++a) {
      if (!in.String(Where{"", "the name", a, node}) ||
          !in.String(Where{"", "the value", a, node})) {
        return in.Damage();
      }
    }
    uint32_t depth = 0;
    if (!in.String(Where{"", "the text", 0, node}) ||
        !in.Integer(&depth, Where{"", "the depth", 0, node})) {
      return in.Damage();
    }
    // The top node comes first, at depth 0; every later node is below it, at most one level
    // below the node before it.
    if (i == 0 ? depth != 0 : depth == 0 || depth > previous + 1) {
      in.Fail(start, "the depth " + std::to_string(depth) + " of node " + std::to_string(node) +
                         (i == 0 ? " is not 0, that of the top node"
                                 : " does not follow the depth " + std::to_string(previous) +
                                       " of the node before it"));
      return in.Damage();
    }
    previous = depth;
  }
  if (in.Left() != 0) {
    in.Fail(in.Offset(), std::to_string(in.Left()) + " bytes follow the last node");
  }
  return in.Damage();
}

}  // namespace cncfs::tool
