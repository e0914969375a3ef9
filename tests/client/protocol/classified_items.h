// Item types with an upgrade classification, as an appearances file gives them: the market and other tiered
// records read or send a tier byte for these. The fixtures' dat types have none of their own.
#pragma once

#include <cstdint>

#include "appearances.pb.h"
#include "client/things/thing_type.h"
#include "client/things/thing_type_manager.h"

inline void classifyItemType(uint16_t itemId, uint32_t classification = 1)
{
    vantor::protobuf::appearances::AppearanceFlags flags;
    flags.mutable_upgradeclassification()->set_upgrade_classification(classification);
    g_things.getThingType(itemId, ThingCategoryItem)->applyAppearanceFlags(flags);
}
