// The wrapper's chunk operations: the header is the wrapper's, the values behind it are the
// plug-in's state operations'.
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "kit/igraphics.h"
#include "kit/iplug_rtas.h"

namespace {
constexpr int32_t kGroupVersion = 1;
}  // namespace

int IPlugRTAS::WrapperChunkIdAt(int index, int32_t* id) const {
  if (index != 1) return kChunkError;
  *id = UniqueId();
  return 0;
}

int IPlugRTAS::WrapperChunkSize(int32_t id, int* size) {
  if (id != UniqueId()) return kChunkError;
  StateBuffer buffer;
  if (!StoreState(buffer)) return kChunkError;
  *size = buffer.Size() + SFicPlugInChunk::kHeaderSize;
  return 0;
}

int IPlugRTAS::WrapperFetchChunk(int32_t id, SFicPlugInChunk& chunk) {
  if (id != UniqueId()) return kChunkError;
  StateBuffer buffer;
  if (!StoreState(buffer)) return kChunkError;
  const int total = buffer.Size() + SFicPlugInChunk::kHeaderSize;
  // The host allocated from the size answer; never write past what it holds.
  if (!chunk.mBytes || chunk.mLength < total) return kChunkError;
  chunk.WriteInt32(SFicPlugInChunk::kTotalSizeAt, total);
  if (buffer.Size() > 0)
    std::memcpy(chunk.mBytes + SFicPlugInChunk::kDataAt, buffer.Data(),
                static_cast<size_t>(buffer.Size()));
  chunk.WriteInt32(SFicPlugInChunk::kGroupVersionAt, kGroupVersion);
  chunk.WriteInt32(SFicPlugInChunk::kManufacturerIdAt, MakerId());
  return 0;
}

int IPlugRTAS::WrapperRestoreChunk(int32_t id, const SFicPlugInChunk& chunk) {
  if (chunk.ManufacturerId() != MakerId() || id != UniqueId()) return kChunkError;
  StateBuffer buffer;
  const int length = chunk.DataLength();
  if (length > 0 && !buffer.Append(chunk.mBytes + SFicPlugInChunk::kDataAt, length))
    return kChunkError;
  std::lock_guard<std::recursive_mutex> lock(mStateLock);
  RestoreState(buffer, 0);
  // The host's controls and the editor show the restored values; the hooks ran already.
  for (int i = 0; i < NumParams() && i < NumHostParams(); ++i) {
    const IParam* param = ParamAt(i);
    InformHostOfParamChange(i, param->GetNormalized());
    if (mEditor) mEditor->PushParameterToControls(i, param->Value(), false);
  }
  return 0;
}

int IPlugRTAS::WrapperCompareChunk(const SFicPlugInChunk& chunk, bool* equal) {
  if (chunk.ManufacturerId() != MakerId() || chunk.ChunkId() != UniqueId()) return kChunkError;
  const int n = NumParams();
  if (chunk.DataLength() < 8 * n) {
    *equal = false;
    return 0;
  }
  // The host's bytes need not be aligned for doubles, nor in this machine's byte order.
  StateBuffer buffer;
  if (!buffer.Append(chunk.mBytes + SFicPlugInChunk::kDataAt, 8 * n)) return kChunkError;
  std::vector<double> values(static_cast<size_t>(n), 0.0);
  for (int i = 0; i < n; ++i) buffer.ReadDouble(8 * i, &values[static_cast<size_t>(i)]);
  *equal = CompareStateWithChunk(values.data(), 0);
  return 0;
}
