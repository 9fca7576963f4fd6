// The per-instruction-set loops behind NnueKernels; internal to the network layer.
#pragma once

#include "nnue/network.h"

// The AVX2 loops when this program has them and the processor runs them; null otherwise.
const NnueKernels* nnueKernelsAvx2();
