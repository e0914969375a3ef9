// Process-wide settings of the C library's allocator, made once at start-up on the main thread before other
// threads run.
#pragma once

// The software renderer allocates its per-frame scene memory in blocks below the allocator's mmap threshold
// and frees them at the end of every frame. With the allocator's adaptive defaults, a frame whose buffers all
// stayed small had the heap top trimmed after it and faulted every page of the next frame in again (a
// 100-widget screen cost its render thread more than a 1,000-widget one). Fixed thresholds keep freed frame
// memory for the next frame; blocks larger than a frame's still go straight back to the system.
void keepFrameMemoryForReuse();

// Hands every whole free page the allocator holds (at the heap's top and between blocks in use) back to the
// system. For after start-up, whose scratch memory the fixed thresholds above would otherwise keep resident.
void returnFreeMemoryToSystem();
