// The sound manager's debug snapshot as a Lua table: {audioEnabled, debugMode, masterVolume, masterActivity,
// totalSources, channels, sources, items, events}, with arrays of channel, source, item-sound and event
// tables in the snapshot's order. Lua thread only.
#pragma once

#include "sound/sound_debug.h"

int push_luavalue(const SoundDebugSnapshot& snapshot);
