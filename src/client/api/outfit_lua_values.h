// Outfits as Lua tables: {type, auxType, head, body, legs, feet} plus "addons" (game feature 44), "mount"
// (12), "familiar" (123) and "wings", "effects", "auras", "shaders" (118), by the features on at the time of
// the conversion. Lua thread only.
#pragma once

#include "client/world/outfit.h"

int push_luavalue(const Outfit& outfit);
// Only a table reads as an outfit: the default outfit with the table's keys of the features that are on;
// missing or non-number keys read as 0 (a non-string "shaders" as empty); colours resolve through the setters.
bool luavalue_cast(int index, Outfit& out);
