// A fade in written into decoded PCM: the level of each frame follows from its place in the ramp, so the
// ramp a listener hears does not depend on when the logic thread gets round to changing the source's gain.
#pragma once

#include <cstdint>

#include <AL/al.h>

// Frames of a ramp of `seconds` at `rate` frames a second; 0 for no ramp. Bounded for any input.
uint64_t fadeRampFrames(float seconds, int rate);

// Scales each whole frame of `data` (`bytes` long, in AL_FORMAT_MONO8/16 or AL_FORMAT_STEREO8/16) by
// n / rampFrames, n being the frame's place in the ramp counted on from `firstFrame`; frames at or past the
// end of the ramp are left as they are. Returns the number of whole frames in `data` (0 for another format).
uint64_t applyFadeInRamp(char* data, int bytes, ALenum format, uint64_t firstFrame, uint64_t rampFrames);
