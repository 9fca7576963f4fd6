// Static evaluation, from the side to move's point of view.
#pragma once

#include "board/position.h"
#include "hash/pawntable.h"
#include "uci/options.h"

int evaluate(const Position& pos, PawnTable& pawns, const EngineOptions& options);
void initMaterialTables();
