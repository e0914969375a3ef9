// What the appearances of one load share: the game settings they read, and the sprite sheet last found for a
// frame group's size (types mostly follow their sheets in order). Private to the thing type's readers and
// their manager; one load, one thread.
#pragma once

#include <vector>

#include "client/things/sprite_appearances.h"
#include "client/things/thing_type.h"
#include "core/size.h"

struct ThingType::AppearanceLoad
{
    // Without the sheet list every group asks the sprite sheets.
    AppearanceLoad();
    // `sheets`: the load's sheet list, in catalog order. The last sheet found is asked again first only
    // while no two sheets share an id, so the first sheet that holds an id is the only one.
    explicit AppearanceLoad(const std::vector<SpriteSheetPtr>& sheets);

    // The cell size of the first sheet that holds `id`; false when none does.
    bool findSheetCell(int id, Size& cell);

    bool overlayOnly;
    int spriteSize;

private:
    bool m_sheetsDisjoint = false;
    int m_lastFirstId = 1;
    int m_lastLastId = 0;
    Size m_lastCell;
};
