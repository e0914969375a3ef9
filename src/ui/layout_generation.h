// The relayout generation: a counter that the document relayout pass advances at the end of every run. A
// resolved automatic size keeps the generation it was resolved in, so it is resolved at most once per run.
// Logic thread only.
#pragma once

#include <cstdint>

// Starts at 1, so a stamp of 0 is always out of date.
uint32_t currentLayoutGeneration();
void advanceLayoutGeneration();
