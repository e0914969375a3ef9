// Positions and outfits as Lua tables, for the game world's script events and the client API. Lua thread
// only.
#pragma once

#include "client/world/outfit.h"
#include "client/world/position.h"

// Positions as {x, y, z}; the invalid position pushes nil. Only a table reads as a position.
int push_luavalue(const Position& position);
bool luavalue_cast(int index, Position& out);
// Outfits as {type, auxType, head, body, legs, feet} plus the keys of the enabled game features (addons,
// mount, familiar, wings, effects, auras, shaders). Only a table reads as an outfit; its colours follow the
// palette indices.
int push_luavalue(const Outfit& outfit);
bool luavalue_cast(int index, Outfit& out);
