// The wrapper's chunk restore and compare with arbitrary bytes. The host's bytes are held in
// an allocation of exactly the input's size, so a read beyond the chunk is caught. Each input
// is tried as it is and with the header's identity made right, so the values behind it are
// reached too. Afterwards every parameter holds a number within its range, a block renders to
// numbers, and the state fetched again compares equal.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "kit/plugin_chunk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Mevox& plug = FuzzInstance();
  if (size > (1u << 20)) return 0;
  const int length = static_cast<int>(size);
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size > 0 ? size : 1]);
  if (size > 0) std::memcpy(bytes.get(), data, size);
  SFicPlugInChunk chunk(size > 0 ? bytes.get() : nullptr, length);

  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      chunk.WriteInt32(SFicPlugInChunk::kManufacturerIdAt, plug.MakerId());
      chunk.WriteInt32(SFicPlugInChunk::kChunkIdAt, plug.UniqueId());
    }
    bool equal = false;
    plug.WrapperCompareChunk(chunk, &equal);
    const int answer = plug.WrapperRestoreChunk(chunk.ChunkId(), chunk);
    if (answer != 0 && answer != kChunkError) std::abort();
    CheckParameters(plug);
    CheckBlock(plug);
  }

  // What the instance now holds saves and compares equal.
  int total = 0;
  if (plug.WrapperChunkSize(plug.UniqueId(), &total) != 0) std::abort();
  std::vector<uint8_t> saved(static_cast<size_t>(total), 0);
  SFicPlugInChunk fetched(saved);
  if (plug.WrapperFetchChunk(plug.UniqueId(), fetched) != 0) std::abort();
  fetched.SetChunkId(plug.UniqueId());
  bool equal = false;
  if (plug.WrapperCompareChunk(fetched, &equal) != 0 || !equal) std::abort();
  return 0;
}
