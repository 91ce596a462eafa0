// The engine's pseudo-random generator.
//
// One process-wide 64-bit seed, initially 1, stepped as a linear
// congruential generator; each value is bits 16 to 30 of the new seed.
// Work that must repeat the same sequence (iteration, custom tools) saves
// the seed with Rand_GetSeed and puts it back with Rand_SetSeed.
#pragma once

#include "engine/base/types.h"

inline constexpr int32_t kRandMax = 32767;

// The next value, 0 to 32767.
int32_t Rand_Next();

void Rand_SetSeed(uint64_t seed);
uint64_t Rand_GetSeed();
