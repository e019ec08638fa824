// The 4-byte integer transfer shared by every stream form.
#include "Stream.h"

namespace cncfs {

int32_t ReadUInt32(InputStream& in, uint32_t* value) {
  unsigned char bytes[4] = {0, 0, 0, 0};
  // A short read leaves the later bytes 0: when only 34 12 (hexadecimal) arrive, the value is
  // 0x1234 and the result 2.
  const int32_t result = in.Read(bytes, 4);
  *value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  return result;
}

int32_t ReadInt32(InputStream& in, int32_t* value) {
  uint32_t pattern = 0;
  const int32_t result = ReadUInt32(in, &pattern);
  *value = static_cast<int32_t>(pattern);
  return result;
}

int32_t WriteUInt32(OutputStream& out, uint32_t value) {
  // Shifting instead of copying the integer's memory fixes the byte order whatever the machine's
  // own is: 0x12345678 goes out as 78 56 34 12.
  const unsigned char bytes[4] = {
      static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
      static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
  return out.Write(bytes, 4);
}

int32_t WriteInt32(OutputStream& out, int32_t value) {
  return WriteUInt32(out, static_cast<uint32_t>(value));
}

}  // namespace cncfs
