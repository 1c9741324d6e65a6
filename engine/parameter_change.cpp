#include "engine/mevox.h"

void Mevox::OnParameterChange(int id) {
  std::lock_guard<std::recursive_mutex> lock(mStateLock);
  // A change a case makes through the kit comes back here on the same thread: drop it.
  if (mInParameterChange) return;
  mInParameterChange = true;
  (void)id;
  mInParameterChange = false;
}
