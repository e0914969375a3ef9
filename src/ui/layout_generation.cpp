/*
 * One file-level counter, kept without locking.
 */
#include "ui/layout_generation.h"

namespace {
uint32_t generation = 1;
}

uint32_t currentLayoutGeneration() { return generation; }

void advanceLayoutGeneration()
{
    ++generation;
    // On wrap-around, 0 is skipped and the counter goes back to 1.
    if (generation == 0)
        generation = 1;
}
