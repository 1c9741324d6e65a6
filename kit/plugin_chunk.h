#pragma once
// What crosses between the host and the plug-in when a session saves or restores an instance:
// the host's chunk record with its 56-byte header, and the byte buffer that the plug-in's state
// operations fill and read behind it. Everything is little-endian; a four-character code is a
// 32-bit integer whose first character is its most significant byte.
//
// Threads: plain values and pure functions, [any]; the wrapper's chunk operations that use
// them are [main].
#include <cstdint>
#include <vector>

// Every refused chunk operation is answered with this code.
constexpr int kChunkError = -7157;

constexpr int32_t FourCharCode(char a, char b, char c, char d) {
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
                              static_cast<uint32_t>(static_cast<uint8_t>(d)));
}

// The growable buffer of the state operations. Append reports a buffer that cannot grow;
// reads never go beyond the end.
class StateBuffer {
 public:
  // False, with nothing appended, when the buffer cannot grow.
  bool Append(const void* data, int bytes);
  bool AppendDouble(double value);
  // The 8 bytes at pos as a double; false when fewer than 8 remain there.
  bool ReadDouble(int pos, double* value) const;
  int Size() const { return static_cast<int>(mBytes.size()); }
  const uint8_t* Data() const { return mBytes.data(); }

 private:
  std::vector<uint8_t> mBytes;
};

// A view of the host's chunk: mLength bytes that the host holds, of which the header claims
// TotalSize. Reads and writes stay within mLength whatever the header says.
struct SFicPlugInChunk {
  static constexpr int kHeaderSize = 56;
  static constexpr int kTotalSizeAt = 0;
  static constexpr int kGroupVersionAt = 4;
  static constexpr int kManufacturerIdAt = 8;
  static constexpr int kHostWordsAt = 12;  // 8 bytes, the host's
  static constexpr int kChunkIdAt = 20;
  static constexpr int kHostBlockAt = 24;  // 32 bytes, the host's
  static constexpr int kDataAt = 56;

  uint8_t* mBytes = nullptr;
  int mLength = 0;

  SFicPlugInChunk() = default;
  SFicPlugInChunk(uint8_t* bytes, int length) : mBytes(bytes), mLength(length < 0 ? 0 : length) {}
  explicit SFicPlugInChunk(std::vector<uint8_t>& bytes)
      : SFicPlugInChunk(bytes.data(), static_cast<int>(bytes.size())) {}

  // A field beyond mLength reads as 0 and is not written.
  int32_t ReadInt32(int at) const;
  void WriteInt32(int at, int32_t value);

  int32_t TotalSize() const { return ReadInt32(kTotalSizeAt); }
  int32_t GroupVersion() const { return ReadInt32(kGroupVersionAt); }
  int32_t ManufacturerId() const { return ReadInt32(kManufacturerIdAt); }
  int32_t ChunkId() const { return ReadInt32(kChunkIdAt); }
  void SetChunkId(int32_t id) { WriteInt32(kChunkIdAt, id); }
  // The data the header claims, held to the bytes the host handed over: 0 when the total size
  // is below the header's.
  int DataLength() const;
};
