// Item attribute numbers, after the version's remapping, that the scene and the art look at.
#pragma once

constexpr int AttrGround = 0;
constexpr int AttrOnBottom = 2;
constexpr int AttrOnTop = 3;
constexpr int AttrStackable = 5;
constexpr int AttrFluidContainer = 10;
constexpr int AttrSplash = 11;
constexpr int AttrNotWalkable = 12;
constexpr int AttrLight = 21;
constexpr int AttrDisplacement = 24;
constexpr int AttrElevation = 25;
constexpr int AttrMinimapColor = 28;
constexpr int AttrChargeable = 254;
