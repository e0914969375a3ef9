// The world of the sample session: which thing types of a generated set it uses (found by their flags in
// the set's manifest entry) and what stands on each square around the local player.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

struct SquarePos
{
    int x;
    int y;
    int z;

    auto operator<=>(const SquarePos&) const = default;
};

struct SceneCreature
{
    uint32_t id;
    std::string name;
    // 0 player, 1 monster, as the creature record's type byte.
    uint8_t type;
    uint8_t lookType;
    uint8_t direction;
    uint16_t speed;
    SquarePos start;
    // Square by square, repeated until the session ends; empty for a creature that stays.
    std::vector<SquarePos> loop;
    // The first step, then the next ones every period from `loopStartMs`.
    int firstStepMs;
    int loopStartMs;
    int periodMs;
};

struct SceneItem
{
    uint16_t id;
    // Stackable, fluid, splash and chargeable types carry a count byte.
    bool counted;
    // Grounds and walls come before the square's creatures, other items after them.
    bool belowCreatures;
};

struct Scene
{
    SquarePos centre;
    // Things per square in stack order: ground, wall, then other items; creatures come from `creatures`.
    std::map<SquarePos, std::vector<SceneItem>> squares;
    std::vector<SceneCreature> creatures;
    uint16_t effectCount;
    uint16_t missileCount;
    // What the pixel test looks for (see describe()).
    SquarePos plainGroundSquare;
    uint32_t plainGroundSprite;
    SquarePos emptySquare;
    SquarePos upperItemSquare;
    uint32_t upperItemSprite;
    uint32_t stepperNorthSprite;
    // What a square of the sea floor shows ("grass", "water", "sand", "wall", "roof") -> the square.
    std::map<std::string, SquarePos> shownSquares;
};

// Throws std::runtime_error naming what the set lacks.
Scene makeScene(const nlohmann::json& set);
