// A decoration attached to a map object: an animated thing-type sprite (or an image) with per-direction
// offsets, its own speed, opacity, light and waves (bounce, pulse, fade), optional child effects, and
// switches that hide, transform or stop the owner. Prototypes live in g_attachedEffects; every use is a
// clone, which shares the prototype's script fields. Shared pointer; logic thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/things/thing_type.h"
#include "client/world/game_enums.h"
#include "client/world/outfit.h"
#include "client/world/position.h"
#include "core/clamped_cast.h"
#include "core/point.h"
#include "core/size.h"
#include "core/timer.h"
#include "graphics/painter_shader_program.h"
#include "graphics/texture.h"
#include "lua/lua_object.h"

class AttachedEffect;
class LightView;
using AttachedEffectPtr = std::shared_ptr<AttachedEffect>;

class AttachedEffect : public LuaObject
{
public:
    // The number of direction entries: north to north-west.
    static constexpr uint8_t DirectionCount = 8;

    // A new effect of that thing; null, logged, for a category or id that names no loaded type.
    static AttachedEffectPtr create(uint16_t thingId, ThingCategory category);

    // Every field copied, children shared, timers restarted; shares this effect's script fields.
    AttachedEffectPtr clone();

    uint16_t getId() const { return m_id; }
    void setId(uint16_t id) { m_id = id; }
    const std::string& getName() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }
    uint16_t getThingId() const { return m_thingId; }
    ThingCategory getThingCategory() const { return m_thingCategory; }
    void setThing(uint16_t thingId, ThingCategory category);
    const std::string& getImagePath() const { return m_imagePath; }
    void setImage(const std::string& path, bool smooth);

    float getSpeed() const { return m_speed / 100.0f; }
    void setSpeed(float speed) { m_speed = static_cast<uint8_t>(stdext::clampedCast<int>(speed * 100.0f)); }
    float getOpacity() const { return m_opacity / 100.0f; }
    void setOpacity(float opacity) { m_opacity = static_cast<uint8_t>(stdext::clampedCast<int>(opacity * 100.0f)); }
    uint16_t getDuration() const { return m_duration; }
    void setDuration(uint16_t duration) { m_duration = duration; }
    int8_t getLoop() const { return m_loop; }
    void setLoop(int8_t loop) { m_loop = loop; }

    bool isHidingOwner() const { return m_hideOwner; }
    void setHideOwner(bool hide) { m_hideOwner = hide; }
    bool isTransform() const { return m_transform; }
    void setTransform(bool transform) { m_transform = transform; }
    bool isDisabledWalkAnimation() const { return m_disableWalkAnimation; }
    // The owner's outfit from before a transforming effect changed it; category none while unset.
    const Outfit& getSavedOutfit() const { return m_savedOutfit; }
    void setSavedOutfit(const Outfit& outfit) { m_savedOutfit = outfit; }
    void setDisableWalkAnimation(bool disable) { m_disableWalkAnimation = disable; }
    bool isPermanent() const { return m_permanent; }
    void setPermanent(bool permanent) { m_permanent = permanent; }
    bool isFollowingOwner() const { return m_followOwner; }
    void setFollowOwner(bool follow) { m_followOwner = follow; }
    bool canDrawOnUI() const { return m_canDrawOnUI; }
    void setCanDrawOnUI(bool canDraw) { m_canDrawOnUI = canDraw; }
    uint8_t getDrawOrder() const { return m_drawOrder; }
    void setDrawOrder(uint8_t order) { m_drawOrder = order; }
    const Light& getLight() const { return m_light; }
    void setLight(const Light& light) { m_light = light; }
    const Size& getSize() const { return m_size; }
    void setSize(const Size& size) { m_size = size; }
    // An unknown name leaves the effect without a shader.
    void setShader(const std::string& name);
    const PainterShaderProgramPtr& getShader() const { return m_shader; }
    // The image loaded by clone; null for thing effects and prototypes.
    const TexturePtr& getTexture() const { return m_texture; }

    Vtr::Direction getDirection() const { return m_direction; }
    // Directions above 7 become 7.
    void setDirection(Vtr::Direction direction);
    void setOnTop(bool onTop);
    // One direction entry; a direction above 7 changes nothing and logs a warning.
    void setOnTopByDir(uint8_t direction, bool onTop);
    void setOffset(int16_t x, int16_t y);
    void setDirOffset(uint8_t direction, int8_t x, int8_t y, bool onTop = false);
    bool isOnTop(uint8_t direction) const { return m_directions[std::min<uint8_t>(direction, 7)].onTop; }
    Point getOffset(uint8_t direction) const;

    void setBounce(uint8_t minimum, uint8_t height, uint16_t speed) { m_bounce = Wave(minimum, height, speed); }
    void setPulse(uint8_t minimum, uint8_t height, uint16_t speed) { m_pulse = Wave(minimum, height, speed); }
    void setFade(uint8_t minimum, uint8_t height, uint16_t speed) { m_fade = Wave(minimum, height, speed); }
    // The wave values at the given draw scale; 0 while the wave is off.
    int getBounceValue(float scale = 1.0f) const { return m_bounce.value(scale); }
    int getPulseValue(float scale = 1.0f) const { return m_pulse.value(scale); }
    int getFadeValue(float scale = 1.0f) const { return m_fade.value(scale); }

    void attachEffect(const AttachedEffectPtr& child) { m_children.push_back(child); }
    const std::vector<AttachedEffectPtr>& getChildren() const { return m_children; }

    // Slides from the point of `from` to that of `to` over the duration.
    void move(const Position& from, const Position& to);
    const Point& getMoveOffset() const { return m_moveOffset; }

    // The raw type of the thing; null for an image effect.
    ThingType* getThingType() const;
    int getCurrentPhase();
    // Counts the animation rounds as a draw does: false once the loop count is used up.
    bool advanceRounds();
    // Draws the effect, when its side (behind or on top of the owner) is onTop, and then its children
    // (drawThings false: only the light). Draw preparation.
    void draw(const Point& dest, bool onTop, LightView* lightView, bool drawThings = true);

private:
    struct DirectionEntry
    {
        bool onTop = false;
        int32_t offsetX = 0;
        int32_t offsetY = 0;
    };

    struct Wave
    {
        Wave() = default;
        Wave(uint8_t minimum, uint8_t height, uint16_t speed) : minimum(minimum), height(height), speed(speed) {}
        bool active() const { return height > 0 && speed > 0; }
        int value(float scale) const;

        uint8_t minimum = 0;
        uint8_t height = 0;
        uint16_t speed = 0;
        Timer timer;
    };

    bool countRound(int phase);
    void drawChildren(const Point& dest, bool onTop, LightView* lightView);

    int8_t m_loop{-1};
    uint8_t m_speed{100};
    uint8_t m_opacity{100};
    uint8_t m_lastPhase{0};
    uint8_t m_drawOrder{2};
    uint16_t m_id{0};
    uint16_t m_duration{0};
    uint32_t m_frame{0};
    bool m_hideOwner{false};
    bool m_transform{false};
    Outfit m_savedOutfit;
    bool m_canDrawOnUI{true};
    bool m_disableWalkAnimation{false};
    bool m_permanent{false};
    bool m_smooth{true};
    bool m_followOwner{false};
    Light m_light;
    uint16_t m_thingId{0};
    ThingCategory m_thingCategory{ThingInvalidCategory};
    Size m_size{-1, -1};
    Timer m_animationTimer;
    Vtr::Direction m_direction{Vtr::North};
    std::array<DirectionEntry, DirectionCount> m_directions{};
    std::string m_imagePath;
    Wave m_bounce;
    Wave m_pulse;
    Wave m_fade;
    std::string m_name;
    std::vector<AttachedEffectPtr> m_children;
    Point m_moveOffset{0, 0};
    PainterShaderProgramPtr m_shader;
    TexturePtr m_texture;
};
