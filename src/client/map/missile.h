// A projectile flying from one position to another; it takes itself off the map when it arrives. Made by
// the game protocol (or scripts), which calls setPath. Shared pointer; logic thread only.
#pragma once

#include <memory>

#include "client/map/thing.h"
#include "client/world/game_enums.h"

class Missile;
using MissilePtr = std::shared_ptr<Missile>;

class Missile : public Thing
{
public:
    Missile() : Thing(Kind::Missile) {}
    // Keeps the id when it names a loaded missile type, else 0.
    void setId(uint32_t id) override;
    ThingType* getThingType() const override;
    // At the share of the flight done; in the map pool in the fourth draw order and the client's opacity.
    void draw(const Point& dest, bool drawThings = true, LightView* lightView = nullptr) override;

    // Starts the flight: position, direction and pattern, duration, pixel delta, and the removal on arrival. A
    // flight longer than any map view spans is logged and removed at once, like one that goes nowhere.
    void setPath(const Position& from, const Position& to);
    // Sets the direction and the pattern it shows.
    void setDirection(Vtr::Direction direction);

    Vtr::Direction getDirection() const { return m_direction; }
    float getDuration() const { return m_duration; }
    const Point& getDelta() const { return m_delta; }
    uint8_t getDistance() const { return m_distance; }
    void setAlphaKind(uint8_t kind) { m_alphaKind = kind; }
    uint8_t getAlphaKind() const { return m_alphaKind; }
    // The share of the flight done: elapsed / duration, not clamped; 1 for a flight without duration.
    float getFraction() const;

private:
    Timer m_flightTimer;
    Point m_delta{0, 0};
    float m_duration{0.0f};
    Vtr::Direction m_direction{Vtr::InvalidDirection};
    uint8_t m_distance{0};
    uint8_t m_alphaKind{0};
};
