// The plug-in's saved state and its host's identity come from the state library.
#include "engine/mevox.h"
#include "state/host_identification.h"
#include "state/state_chunk.h"

bool Mevox::SerializeParams(StateBuffer& buffer) { return SerializeParamValues(*this, buffer); }

int Mevox::UnserializeParams(const StateBuffer& buffer, int pos) {
  return UnserializeParamValues(*this, buffer, pos);
}

bool Mevox::CompareStateWithChunk(const double* data, int pos) {
  return CompareParamValues(*this, data, pos);
}

int Mevox::HostIdForProductName(const char* productName) const {
  return HostIdFromProductName(productName);
}

void Mevox::HostNameForId(int id, char* out) const { HostNameFromId(id, out); }
