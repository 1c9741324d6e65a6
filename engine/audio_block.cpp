#include "engine/mevox.h"

void Mevox::OnAudioBlock(double** inputs, double** outputs, int frames) {
  IPlugBase::OnAudioBlock(inputs, outputs, frames);
}
