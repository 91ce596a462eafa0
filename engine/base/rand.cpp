/*
 * Steps one shared seed, so putting a seed back replays its sequence.
 */
#include "engine/base/rand.h"

namespace {
uint64_t gSeed = 1;
}

int32_t Rand_Next() {
    gSeed = gSeed * 1103515245u + 12345u;  // modulo 2^64
    // Seed 1 steps to 1103527590, which gives 16838.
    return static_cast<int32_t>((gSeed >> 16) & 0x7FFF);
}

void Rand_SetSeed(uint64_t seed) { gSeed = seed; }

uint64_t Rand_GetSeed() { return gSeed; }
