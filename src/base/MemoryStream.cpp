// Memory streams over a growable heap block.
#include "MemoryStream.h"

#include <cstring>

#include "Memory.h"
#include "ResultCode.h"

namespace cncfs {

// While the stream is open, the cursor stays between start and start + capacity; Position and
// Remaining depend on that for their subtractions.
struct MemoryStream::State {
  unsigned char* start;  // null when the stream is not open
  uint32_t capacity;
  unsigned char* cursor;
};

MemoryStream::MemoryStream(uint32_t capacity, void* block)
    : state_(static_cast<State*>(MemoryAllocate(sizeof(State)))) {
  if (state_ == nullptr) {
    MemoryFree(block);  // the stream owns a block handed in, even when it cannot keep it
    return;
  }
  if (block == nullptr && capacity != 0) {
    block = MemoryAllocate(capacity);
    if (block == nullptr) {
      // Without a block the stream simply counts as not open, and its capacity must agree with
      // that.
      capacity = 0;
    } else {
      std::memset(block, 0, capacity);  // bytes never written read as zeros
    }
  }
  state_->start = static_cast<unsigned char*>(block);
  state_->capacity = capacity;
  state_->cursor = state_->start;
}

MemoryStream::~MemoryStream() {
  Close();
  MemoryFree(state_);
}

bool MemoryStream::IsOpen() const {
  return state_ != nullptr && state_->start != nullptr;
}

uint32_t MemoryStream::Position() const {
  // Needs a state, which the callers establish through IsOpen first.
  return static_cast<uint32_t>(state_->cursor - state_->start);
}

uint32_t MemoryStream::Remaining() const {
  return IsOpen() ? state_->capacity - Position() : 0;
}

void MemoryStream::Rewind() {
  if (IsOpen()) state_->cursor = state_->start;
}

bool MemoryStream::IsEof() {
  return !IsOpen() || Remaining() == 0;
}

void MemoryStream::Close() {
  if (!IsOpen()) return;
  MemoryFree(state_->start);
  state_->start = nullptr;
  state_->cursor = nullptr;
  state_->capacity = 0;
}

int32_t MemoryStream::GetError() const {
  return IsOpen() ? kOk : kStreamNoState;
}

int32_t MemoryStream::Open(const char* /*path*/) {
  return kOk;
}

int32_t MemoryStream::ReadAfter(uint32_t skip, void* buffer, int32_t length) {
  if (!IsOpen()) return 0;
  // With fewer than skip bytes left the cursor stays put, and the read below returns those bytes
  // themselves.
  if (state_->capacity - Position() >= skip) state_->cursor += skip;
  // Qualified so that the call does not go to an override such as CrcMemoryStream::Read, which
  // itself calls ReadAfter.
  return MemoryStream::Read(buffer, length);
}

int32_t MemoryStream::Read(void* buffer, int32_t length) {
  if (!IsOpen()) return 0;
  uint32_t k = static_cast<uint32_t>(length);
  if (k > Remaining()) k = Remaining();
  // The count has to fit the signed result, so one call returns at most INT32_MAX bytes.
  if (k > INT32_MAX) k = INT32_MAX;
  if (k != 0) std::memcpy(buffer, state_->cursor, k);
  state_->cursor += k;
  return static_cast<int32_t>(k);
}

uint32_t MemoryStream::Available() {
  return Remaining();
}

int32_t MemoryStream::Size() {
  return IsOpen() ? static_cast<int32_t>(Position()) : 0;
}

// The new room always covers m bytes from the cursor, which is never beyond the old capacity. With
// 100 bytes and m = 50 the block becomes 250 bytes.
bool MemoryStream::Grow(uint32_t m) {
  uint32_t doubled = 0;
  uint32_t capacity = 0;
  // A size beyond 32 bits is refused before anything changes, as is a failed allocation below, so
  // the old block and cursor remain usable.
  if (!CheckedMultiply(state_->capacity, 2, &doubled) || !CheckedAdd(m, doubled, &capacity)) {
    return false;
  }
  auto* block = static_cast<unsigned char*>(MemoryAllocate(capacity));
  if (block == nullptr) return false;
  // Taken before start is replaced, since the cursor points into the block about to be freed.
  const uint32_t position = Position();
  std::memcpy(block, state_->start, state_->capacity);
  // The added bytes read as zeros until written, like those of a block the constructor allocates.
  std::memset(block + state_->capacity, 0, capacity - state_->capacity);
  MemoryFree(state_->start);
  state_->start = block;
  state_->capacity = capacity;
  state_->cursor = block + position;
  return true;
}

// A move that is out of range or cannot get room leaves the cursor where it was, so callers detect
// it by comparing the returned position.
int32_t MemoryStream::Seek(int32_t offset, int32_t origin) {
  if (!IsOpen()) return 0;
  if (origin == 0) {
    if (offset >= 0) {
      const auto target = static_cast<uint32_t>(offset);
      if (target <= state_->capacity || Grow(target)) state_->cursor = state_->start + target;
    }
  } else if (origin == 1) {
    if (offset > 0) {
      const auto step = static_cast<uint32_t>(offset);
      // From position 40 of 100 bytes, a step of 80 exceeds the 60 remaining; Grow makes 280 bytes
      // and the cursor ends at 120.
      if (step <= Remaining() || Grow(step)) state_->cursor += step;
    } else if (static_cast<uint32_t>(-static_cast<int64_t>(offset)) <= Position()) {
      // The negation is done in 64 bits because INT32_MIN has no positive counterpart in 32. A
      // step back past the start is ignored.
      state_->cursor -= static_cast<uint32_t>(-static_cast<int64_t>(offset));
    }
  }
  return static_cast<int32_t>(Position());
}

int32_t MemoryStream::Write(const void* buffer, int32_t length) {
  if (!IsOpen() || length < 0) return 0;  // a negative length writes nothing
  const auto n = static_cast<uint32_t>(length);
  // Either the whole block is written or nothing is; a failed growth shows only in the 0 returned.
  if (n > Remaining() && !Grow(n)) return 0;
  if (n != 0) std::memcpy(state_->cursor, buffer, n);
  state_->cursor += n;
  return length;
}

int32_t MemoryStream::WriteFinal(const void* buffer, int32_t length, bool /*wholeCopy*/) {
  return Write(buffer, length);
}

// The pointer holds until the stream grows or closes, as both free the block.
const unsigned char* MemoryStream::Data() const {
  return IsOpen() ? state_->start : nullptr;
}

// Growth leaves spare room, so this can exceed the number of bytes written; after sequential
// writes Size gives that number.
uint32_t MemoryStream::Capacity() const {
  return IsOpen() ? state_->capacity : 0;
}

}  // namespace cncfs
