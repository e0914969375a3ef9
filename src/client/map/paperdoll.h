// An extra layer drawn with a creature: a creature thing type (equipment, a cape, a pet) that follows the
// creature's direction, may be coloured like an outfit, may show only some addons, and sits behind or in
// front of the creature per direction, with its own offsets while the creature is mounted. Templates live
// in g_paperdolls; creatures attach clones, which share the template's script fields. Shared pointer;
// changed on the logic thread, drawn from the draw preparation.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "client/world/game_enums.h"
#include "client/world/outfit.h"
#include "core/clamped_cast.h"
#include "core/color.h"
#include "core/point.h"
#include "core/timer.h"
#include "graphics/painter_shader_program.h"
#include "lua/lua_object.h"

class LightView;
class Paperdoll;
class ThingType;
using ThingTypePtr = std::shared_ptr<ThingType>;
using PaperdollPtr = std::shared_ptr<Paperdoll>;

class Paperdoll : public LuaObject
{
public:
    // North, east, south and west.
    static constexpr uint8_t DirectionCount = 4;

    // Every field copied (thing type, timer and shader included); shares this paperdoll's script fields.
    PaperdollPtr clone();
    // Back to the plain look: no addons, drawn on top everywhere without offsets, size 1. Colours, speed,
    // opacity, shader and priority stay.
    void reset();

    uint16_t getId() const { return m_id; }
    void setId(uint16_t id) { m_id = id; }
    uint16_t getThingId() const { return m_thingId; }
    void setThingId(uint16_t thingId) { m_thingId = thingId; }
    ThingType* getThingType() const { return m_thingType.get(); }
    // Held shared, so a reload of the thing types leaves no dangling type behind.
    void setThingType(ThingTypePtr type) { m_thingType = std::move(type); }

    uint8_t getPriority() const { return m_priority; }
    void setPriority(uint8_t priority) { m_priority = priority; }
    float getSpeed() const { return m_speed / 100.0f; }
    void setSpeed(float speed) { m_speed = static_cast<uint8_t>(stdext::clampedCast<int>(speed * 100.0f)); }
    float getOpacity() const { return m_opacity / 100.0f; }
    void setOpacity(float opacity) { m_opacity = static_cast<uint8_t>(stdext::clampedCast<int>(opacity * 100.0f)); }
    float getSizeFactor() const { return m_sizeFactor; }
    void setSizeFactor(float factor) { m_sizeFactor = factor; }

    void setColor(uint8_t color) { m_headColor = m_bodyColor = m_legsColor = m_feetColor = color; }
    void setColorByOutfit(const Outfit& outfit);
    void setHeadColor(uint8_t color) { m_headColor = color; }
    void setBodyColor(uint8_t color) { m_bodyColor = color; }
    void setLegsColor(uint8_t color) { m_legsColor = color; }
    void setFeetColor(uint8_t color) { m_feetColor = color; }
    uint8_t getHeadColor() const { return m_headColor; }
    uint8_t getBodyColor() const { return m_bodyColor; }
    uint8_t getLegsColor() const { return m_legsColor; }
    uint8_t getFeetColor() const { return m_feetColor; }

    // Bit n set: y pattern n + 1 is drawn.
    void setAddon(uint32_t mask) { m_addons |= mask; }
    void removeAddon(uint32_t mask) { m_addons &= ~mask; }
    void setAddons(uint32_t addons) { m_addons = addons; }
    uint32_t getAddons() const { return m_addons; }
    // True when every bit of the mask is set (so always for 0).
    bool hasAddon(uint32_t mask) const { return (m_addons & mask) == mask; }

    void setOnlyAddon(bool only) { m_onlyAddon = only; }
    bool isOnlyAddon() const { return m_onlyAddon; }
    void setCanDrawOnUI(bool canDraw) { m_canDrawOnUI = canDraw; }
    bool canDrawOnUI() const { return m_canDrawOnUI; }
    void setUseMountPattern(bool use) { m_useMountPattern = use; }
    bool isUsingMountPattern() const { return m_useMountPattern; }
    void setShowOnMount(bool show) { m_showOnMount = show; }
    bool isShowingOnMount() const { return m_showOnMount; }

    // The four unmounted, respectively mounted, entries.
    void setOffset(int16_t x, int16_t y);
    void setMountOffset(int16_t x, int16_t y);
    // One entry; a direction above 3 changes nothing and logs a warning.
    void setDirOffset(uint8_t direction, int8_t x, int8_t y, bool onTop = false);
    void setMountDirOffset(uint8_t direction, int8_t x, int8_t y, bool onTop = false);
    // All eight entries.
    void setOnTop(bool onTop);
    void setOnTopByDir(uint8_t direction, bool onTop);
    void setMountOnTopByDir(uint8_t direction, bool onTop);
    bool isOnTop(uint8_t direction, bool mounted) const { return entry(direction, mounted).onTop; }
    Point getOffset(uint8_t direction, bool mounted) const;

    Vtr::Direction getDirection() const { return m_direction; }
    // The creature's drawing direction; directions beyond west are taken as west.
    void setDirection(Vtr::Direction direction) { m_direction = std::min(direction, Vtr::West); }

    // An unknown name leaves the paperdoll without a shader.
    void setShader(const std::string& name);
    const PainterShaderProgramPtr& getShader() const { return m_shader; }

    // Draws into the current pool when its side (onTopPass) matches this direction's entry; full false draws
    // only the base pattern for its light. phase 0 lets the paperdoll animate itself. Draw preparation.
    void draw(const Point& dest, int phase, bool mounted, bool onTopPass, bool full, const Color& color,
              LightView* lightView);
    void drawLight(const Point& dest, bool mounted, LightView* lightView);

private:
    struct DirectionEntry
    {
        bool onTop = true;
        int32_t x = 0;
        int32_t y = 0;
    };

    const DirectionEntry& entry(uint8_t direction, bool mounted) const
    {
        return m_dirOffsets[(mounted ? DirectionCount : 0) + std::min<uint8_t>(direction, DirectionCount - 1)];
    }
    bool setEntry(const char* caller, uint8_t direction, bool mounted, int8_t x, int8_t y, bool onTop);
    bool setEntryOnTop(const char* caller, uint8_t direction, bool mounted, bool onTop);
    int currentPhase();

    uint8_t m_priority{1};
    uint8_t m_headColor{0};
    uint8_t m_bodyColor{0};
    uint8_t m_legsColor{0};
    uint8_t m_feetColor{0};
    uint8_t m_speed{100};
    uint8_t m_opacity{100};
    uint16_t m_id{0};
    uint16_t m_thingId{0};
    uint32_t m_addons{0};
    bool m_onlyAddon{false};
    bool m_canDrawOnUI{true};
    bool m_useMountPattern{false};
    bool m_showOnMount{true};
    ThingTypePtr m_thingType;
    float m_sizeFactor{1.0f};
    Timer m_animationTimer;
    Vtr::Direction m_direction{Vtr::North};
    std::array<DirectionEntry, 2 * DirectionCount> m_dirOffsets{};
    PainterShaderProgramPtr m_shader;
};
