// A magic effect: plays its animation once on one tile and then takes itself off the map, unless it is
// permanent. Made by the game protocol (or scripts), placed by a tile, which calls onAppear and asks
// waitFor of the effects already there. Shared pointer; logic thread only.
#pragma once

#include <memory>

#include "client/map/thing.h"

class Effect;
using EffectPtr = std::shared_ptr<Effect>;

class Effect : public Thing
{
public:
    Effect() : Thing(Kind::Effect) {}
    // Keeps the id only when it names a loaded effect type.
    void setId(uint32_t id) override;
    // Ignored while the id is 0; otherwise picks the pattern from the position.
    void setPosition(const Position& position, uint8_t stackPos = 0) override;
    // Times the effect and, unless permanent, schedules its removal from the map.
    void onAppear() override;
    ThingType* getThingType() const override;
    // Nothing before the delay; in the map pool at the client's opacity for the alpha kind.
    void draw(const Point& dest, bool drawThings = true, LightView* lightView = nullptr) override;

    // Whether this new effect may join `other`, an older one on the same tile; sets this effect's delay.
    bool waitFor(const EffectPtr& other);

    void setPermanent(bool permanent) { m_permanent = permanent; }
    bool isPermanent() const { return m_permanent; }
    void setAlphaKind(uint8_t kind) { m_alphaKind = kind; }
    uint8_t getAlphaKind() const { return m_alphaKind; }
    uint16_t getDuration() const { return m_duration; }
    uint16_t getDelay() const { return m_delay; }
    int64_t getElapsed() const { return m_animationTimer.ticksElapsed(); }
    // The phase to show now: 0 while the effect may not animate or has no animator it needs.
    int getAnimationPhase();

private:
    Timer m_animationTimer;
    uint16_t m_duration{0};
    uint16_t m_delay{0};
    uint8_t m_alphaKind{0};
    bool m_permanent{false};
};
