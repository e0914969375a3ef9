// The base of every object that stands on a map tile or lies in a container or inventory slot: items,
// effects, missiles and creatures. The thing's id selects its thing type in the subclass's category, and
// almost every question about its look or behaviour is the type's; the thing adds its position, stack
// position, overlay colours, growing scale and draw switches. Always held by shared pointer; made, changed
// and asked on the logic thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/map/attachable_object.h"
#include "client/things/thing_type.h"
#include "client/world/position.h"
#include "core/color.h"
#include "core/point.h"
#include "core/timer.h"
#include "graphics/painter_shader_program.h"

class Container;
class LightView;
class Tile;

class Thing : public AttachableObject
{
public:

    LuaObjectPtr selfAsLuaObject() override { return asLuaObject(); }
    bool isThing() override { return true; }

    virtual void setId(uint32_t id) {}
    // Stores the position and calls onPositionChange when it differs from the stored one. The tile keeps
    // the stack position itself.
    virtual void setPosition(const Position& position, uint8_t stackPos = 0);
    virtual uint32_t getId() const { return m_id; }
    virtual Position getPosition() const { return m_position; }

    // Stored, not virtual: the map asks them of every thing of a stack on each change.
    bool isItem() const { return m_kind == Kind::Item; }
    bool isEffect() const { return m_kind == Kind::Effect; }
    bool isMissile() const { return m_kind == Kind::Missile; }
    bool isCreature() const { return m_kind == Kind::Creature; }
    virtual bool isNpc() const { return false; }
    virtual bool isMonster() const { return false; }
    virtual bool isPlayer() const { return false; }
    virtual bool isLocalPlayer() const { return false; }

    virtual Point getDisplacement() const;
    virtual int getDisplacementX() const { return getDisplacement().x; }
    virtual int getDisplacementY() const { return getDisplacement().y; }
    virtual Light getLight() const;
    virtual bool hasLight() const;
    virtual bool isContainer() const;
    // The largest extent of the type's sprite for those patterns and phase; 0 without a type or before its
    // texture exists.
    virtual int getExactSize(int layer = 0, int xPattern = 0, int yPattern = 0, int zPattern = 0,
                             int animationPhase = 0);

    virtual void onPositionChange(const Position& newPosition, const Position& oldPosition) {}
    virtual void onAppear() {}
    virtual void onDisappear() {}

    // The raw type of the id in the subclass's category; null when there is none.
    virtual ThingType* getThingType() const = 0;

    // The map's tile at the thing's position; null off the map (containers, inventory).
    std::shared_ptr<Tile> getTile() const;

    // The open container whose slot position the thing carries; null off container slots and once the
    // container has closed.
    std::shared_ptr<Container> getParentContainer() const;

    // The slot of a thing in a container or inventory (x = 65535, item only), else the stack position the
    // tile gave; -1, logged, when there is neither.
    int getStackPos();
    void setStackPos(int16_t stackPos) { m_stackPos = stackPos; }
    // 0 ground (and old splashes), 1 border, 2 bottom, 3 top, 4 creature, 5 anything else.
    static constexpr int CreaturePriority = 4;
    int getStackPriority() { return stackPriority(getThingType(), isCreature()); }
    // The same for a type and kind the caller already looked up.
    static int stackPriority(const ThingType* type, bool creature)
    {
        return type && type->isSplash() && splashesStackFirst() ? 0 : layerPriority(type, creature);
    }
    // stackPriority apart from the old protocols' rule below.
    static int layerPriority(const ThingType* type, bool creature);
    // The protocols up to 8.0 stack splashes with the grounds.
    static bool splashesStackFirst();

    // Colour names or notations; the overlay is on while the colour is not white.
    void setMarked(std::string_view color);
    void setMarkedColor(const Color& color)
    {
        m_markedColor = color;
        updatePlainLook();
    }
    bool isMarked() const { return m_markedColor != Color::white; }
    // A mark came on: the tile whose stack holds the thing is told, as a stack change resets marks there.
    void onMarked() const;
    void setHighlight(std::string_view color);
    bool isHighlighted() const { return m_highlightColor != Color::white; }
    void setHighlightColor(const Color& color)
    {
        m_highlightColor = color;
        updatePlainLook();
    }
    const Color& getHighlightColor() const { return m_highlightColor; }
    // The overlay colour with its alpha swinging between 0.1 and 0.6 once a second; white when off.
    Color getPulsingMarkColor() { return pulsing(m_markedColor); }
    Color getPulsingHighlightColor() { return pulsing(m_highlightColor); }

    // Grows the thing linearly from 0 to `scale` over `durationMs`, restarting now.
    void setScaleFactor(float scale, uint16_t durationMs);
    float getScaleFactor() const;

    // An empty or unknown name leaves the thing without a shader.
    void setShader(std::string_view name);
    uint8_t getShaderId() const { return m_shaderId; }
    // The program of the shader id; null without one.
    PainterShaderProgramPtr getShader() const;
    // Neither marked nor highlighted and without shader: the map pass asks it of every thing it draws.
    bool hasPlainLook() const { return m_plainLook; }

    // Draws the thing through the current draw pool (drawThings false: only its light). Draw preparation.
    virtual void draw(const Point& dest, bool drawThings = true, LightView* lightView = nullptr) {}
    virtual void drawLight(const Point& dest, LightView* lightView) {}

    void setAnimate(bool animate) { m_canAnimate = animate; }
    bool canAnimate() const { return m_canAnimate; }
    void setDrawable(bool drawable)
    {
        m_drawable = drawable;
        onLookChange();
    }
    bool canDraw(const Color& color = Color::white) const;

    uint8_t getPatternX() const { return m_patternX; }
    uint8_t getPatternY() const { return m_patternY; }
    uint8_t getPatternZ() const { return m_patternZ; }

    // Questions answered by the type; the neutral value without one.
    int getAnimationPhases() const;
    bool isAnimated() const { return getAnimationPhases() > 1; }
    Animator* getIdleAnimator() const;
    int getLayers() const;
    int getNumPatternX() const;
    int getNumPatternY() const;
    int getNumPatternZ() const;
    int getRealSize() const;
    uint16_t getClassification() const;
    uint32_t getCyclopediaType() const;
    PLAYER_ACTION getDefaultAction() const;
    uint32_t getImbueSlots() const;
    uint32_t getMinimumLevel() const;
    uint32_t getProficiencyId() const;
    uint32_t getWeaponType() const;
    std::vector<uint32_t> getRestrictVocation() const;
    const MarketData& getMarketData() const;
    const std::vector<NPCData>& getNpcSaleData() const;
    int getMeanPrice() const;

    bool isStackable() const { return typeFlag(&ThingType::isStackable); }
    bool isForceUse() const { return typeFlag(&ThingType::isForceUse); }
    bool isMultiUse() const { return typeFlag(&ThingType::isMultiUse); }
    bool isChargeable() const { return typeFlag(&ThingType::isChargeable); }
    bool isFluidContainer() const { return typeFlag(&ThingType::isFluidContainer); }
    bool isSplash() const { return typeFlag(&ThingType::isSplash); }
    bool isNotMoveable() const { return typeFlag(&ThingType::isNotMoveable); }
    bool isPickupable() const { return typeFlag(&ThingType::isPickupable); }
    bool isHangable() const { return typeFlag(&ThingType::isHangable); }
    bool isHookSouth() const { return typeFlag(&ThingType::isHookSouth); }
    bool isRotateable() const { return typeFlag(&ThingType::isRotateable); }
    bool isTranslucent() const { return typeFlag(&ThingType::isTranslucent); }
    bool isLyingCorpse() const { return typeFlag(&ThingType::isLyingCorpse); }
    bool isFullGround() const { return typeFlag(&ThingType::isFullGround); }
    bool isIgnoreLook() const { return typeFlag(&ThingType::isIgnoreLook); }
    bool isMarketable() const { return typeFlag(&ThingType::isMarketable); }
    bool isUsable() const { return typeFlag(&ThingType::isUsable); }
    bool isWrapable() const { return typeFlag(&ThingType::isWrapable); }
    bool isUnwrapable() const { return typeFlag(&ThingType::isUnwrapable); }
    bool hasWearOut() const { return typeFlag(&ThingType::hasWearOut); }
    bool hasClockExpire() const { return typeFlag(&ThingType::hasClockExpire); }
    bool hasExpire() const { return typeFlag(&ThingType::hasExpire); }
    bool hasExpireStop() const { return typeFlag(&ThingType::hasExpireStop); }
    bool isPodium() const { return typeFlag(&ThingType::isPodium); }
    bool isTopEffect() const { return typeFlag(&ThingType::isTopEffect); }
    bool isAmmo() const { return typeFlag(&ThingType::isAmmo); }
    bool isDualWield() const { return typeFlag(&ThingType::isDualWield); }
    bool isDecoKit() const;
    bool isOpaque() const;
    // False for creatures whatever their type says.
    bool isGround() const;
    bool isGroundBorder() const;
    bool isOnBottom() const;
    bool isOnTop() const;
    bool isSingleGround() const;
    bool isSingleGroundBorder() const;
    bool isCommon() const;

    // canDraw for a type the caller already looked up.
    bool canDrawType(const ThingType& type, const Color& color = Color::white) const
    {
        return m_drawable && m_id > 0 && color.aF() > 0.003f && type.getOpacity() > 0.003f;
    }

protected:
    enum class Kind : uint8_t
    {
        Item,
        Effect,
        Missile,
        Creature,
    };
    explicit Thing(Kind kind) : m_kind(kind) {}

    bool typeFlag(bool (ThingType::*flag)() const) const
    {
        const ThingType* type = getThingType();
        return type && (type->*flag)();
    }
    static Color pulsing(Color& color);
    // Called by the overlay and shader setters; pulsing changes only the alpha of a colour that is not
    // white, which keeps it as it is.
    void updatePlainLook()
    {
        m_plainLook = !isMarked() && !isHighlighted() && m_shaderId == 0;
        onLookChange();
    }
    // What the thing shows changed: the draws the map pass keeps of items are made again.
    void onLookChange()
    {
        if (m_kind == Kind::Item)
            onItemLookChange();
    }
    static void onItemLookChange();

    // Keeps the statistics' count of live things, copies included.
    struct LiveCount
    {
        LiveCount();
        LiveCount(const LiveCount&);
        LiveCount& operator=(const LiveCount&) { return *this; }
        ~LiveCount();
    };

    LiveCount m_liveCount;
    Color m_markedColor;
    Color m_highlightColor;
    Timer m_scaleTimer;
    uint16_t m_scaleDuration{0};
    uint16_t m_scalePercent{100};
    Position m_position;
    uint16_t m_id{0};
    // Sixteen bits: a tile holds up to "max-things" + 1 things, 256 at the setting's top.
    int16_t m_stackPos{-1};
    uint8_t m_patternX{0};
    uint8_t m_patternY{0};
    uint8_t m_patternZ{0};
    uint8_t m_shaderId{0};
    bool m_drawable{true};
    bool m_canAnimate{true};
    bool m_plainLook{true};
    Kind m_kind;
};

using ThingPtr = std::shared_ptr<Thing>;
