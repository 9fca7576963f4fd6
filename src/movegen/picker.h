// Staged move picker.
#pragma once

#include "movegen/movegen.h"

void initPickerStages();
