// The plug-in's saved state and its host's identity come from the state library.
#include <mutex>

#include "engine/mevox.h"
#include "state/host_identification.h"
#include "state/state_chunk.h"

// The shared state library does the writing and gets this instance to read its parameters from.
bool Mevox::SerializeParams(StateBuffer& buffer) { return SerializeParamValues(*this, buffer); }

int Mevox::UnserializeParams(const StateBuffer& buffer, int pos) {
  std::lock_guard<std::recursive_mutex> lock(mStateLock);
  // Raised only while the values are read in and lowered before the lock is released, so another
  // thread that takes mStateLock does not see it set by this restore.
  mRestoringState = true;
  const int end = UnserializeParamValues(*this, buffer, pos);
  mRestoringState = false;
  return end;
}

bool Mevox::CompareStateWithChunk(const double* data, int pos) {
  return CompareParamValues(*this, data, pos);
}

int Mevox::HostIdForProductName(const char* productName) const {
  return HostIdFromProductName(productName);
}

void Mevox::HostNameForId(int id, char* out) const { HostNameFromId(id, out); }
