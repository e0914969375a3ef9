#include "client/map/map.h"

Map g_map;

bool Map::removeThing(const ThingPtr& thing) { return false; }
