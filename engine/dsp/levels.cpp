#include "engine/dsp/levels.h"
