/*
 * Stores plug-in state as bytes in a fixed little-endian order, so a chunk reads the same on every
 * machine. StateBuffer grows by appending and is read back by byte position, while SFicPlugInChunk
 * reads and writes header fields within a block of mLength bytes. Bad positions are refused rather
 * than touching memory outside either one.
 */
#include "kit/plugin_chunk.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {
// The chunk is little-endian on every machine.
void PutLittle(uint8_t* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}
uint64_t GetLittle(const uint8_t* in, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(in[i]) << (8 * i);
  return value;
}
}  // namespace

bool StateBuffer::Append(const void* data, int bytes) {
  if (bytes < 0) return false;
  // Running out of memory becomes a false return, so callers can refuse the chunk without handling
  // exceptions.
  try {
    const auto* p = static_cast<const uint8_t*>(data);
    mBytes.insert(mBytes.end(), p, p + bytes);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

bool StateBuffer::AppendDouble(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  uint8_t bytes[8];
  PutLittle(bytes, bits, 8);
  return Append(bytes, 8);
}

bool StateBuffer::ReadDouble(int pos, double* value) const {
  // The sum is widened so a pos near the int limit cannot overflow. With 16 bytes held, 8 is the
  // last position that works.
  if (pos < 0 || static_cast<int64_t>(pos) + 8 > static_cast<int64_t>(mBytes.size())) return false;
  const uint64_t bits = GetLittle(mBytes.data() + pos, 8);
  std::memcpy(value, &bits, sizeof bits);
  return true;
}

int32_t SFicPlugInChunk::ReadInt32(int at) const {
  if (!mBytes || at < 0 || at + 4 > mLength) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(GetLittle(mBytes + at, 4)));
}

void SFicPlugInChunk::WriteInt32(int at, int32_t value) {
  if (!mBytes || at < 0 || at + 4 > mLength) return;
  PutLittle(mBytes + at, static_cast<uint32_t>(value), 4);
}

int SFicPlugInChunk::DataLength() const {
  // The size claimed in the header is capped by what the block holds: a claim of 80 data bytes
  // with room for 64 gives 64, and a block shorter than its header gives 0.
  const int64_t claimed = static_cast<int64_t>(TotalSize()) - kHeaderSize;
  const int64_t held = static_cast<int64_t>(mLength) - kHeaderSize;
  return static_cast<int>(std::max<int64_t>(0, std::min(claimed, held)));
}
