/*
 * Implements the Thing base. Most questions about look and behaviour go to the type from
 * getThingType, with a neutral value (0, null, empty, false or a static empty object) when there
 * is none. Position, stack position, overlay colours, scale and shader are kept on the thing
 * itself. The colour and shader setters end in updatePlainLook, which recomputes the plain-look
 * flag and, for items, tells the map that the item's look changed. Stack priority comes from the
 * type's layer flags, and splashes are moved to the ground layer for client versions up to 800.
 */
#include "client/map/thing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "client/map/container.h"
#include "client/map/map.h"
#include "client/world/game.h"
#include "core/clamped_cast.h"
#include "core/clock.h"
#include "core/logger.h"
#include "core/stats.h"
#include "graphics/shader_manager.h"

namespace {

// The x that marks a position as off the map: a container or inventory slot.
constexpr int32_t OffMapPositionX = 65535;
// Set in the y of a container slot's position, whose y is then 64 + the container id.
constexpr int32_t ContainerIdBit = 0x40;
// Client versions at or below this stack splashes with the grounds, at priority 0.
constexpr uint16_t LastSplashPriorityVersion = 800;

} // namespace

// Each thing that is built counts once in the statistics.
Thing::LiveCount::LiveCount() { g_stats.addThing(); }

// A copied thing counts as one more live thing; assignment, in the header, leaves the count alone.
Thing::LiveCount::LiveCount(const LiveCount&) { g_stats.addThing(); }

Thing::LiveCount::~LiveCount() { g_stats.removeThing(); }

// Static: the map is told, not the thing, and one call covers any item whose look changed.
void Thing::onItemLookChange() { g_map.onItemLookChange(); }

void Thing::setPosition(const Position& position, uint8_t /*stackPos*/)
{
    // Equal positions return early, so onPositionChange runs only on a real move. The stackPos
    // argument is ignored because the tile sets it through setStackPos.
    if (m_position == position)
        return;
    // The old value is kept so that the hook receives both positions.
    const Position oldPosition = m_position;
    m_position = position;
    onPositionChange(position, oldPosition);
}

std::shared_ptr<Container> Thing::getParentContainer() const
{
    // A container slot has x 65535 and the 0x40 bit set in y, and y minus 0x40 is the container
    // id. For example, y 0x43 asks the game for container 3.
    if (m_position.x != OffMapPositionX || (m_position.y & ContainerIdBit) == 0)
        return nullptr;
    return g_game.getContainer(m_position.y - ContainerIdBit);
}

Point Thing::getDisplacement() const
{
    const ThingType* type = getThingType();
    return type ? type->getDisplacement() : Point(0, 0);
}

int Thing::getExactSize(int layer, int xPattern, int yPattern, int zPattern, int animationPhase)
{
    ThingType* type = getThingType();
    return type ? type->getExactSize(layer, xPattern, yPattern, zPattern, animationPhase) : 0;
}

Light Thing::getLight() const
{
    const ThingType* type = getThingType();
    return type ? type->getLight() : Light{};
}

bool Thing::hasLight() const { return typeFlag(&ThingType::hasLight); }

bool Thing::isContainer() const { return typeFlag(&ThingType::isContainer); }

std::shared_ptr<Tile> Thing::getTile() const { return g_map.getTile(m_position); }

int Thing::getStackPos()
{
    // Off the map, an item's z carries its slot, which is returned as the stack position.
    if (m_position.x == OffMapPositionX && isItem())
        return m_position.z;
    // Otherwise the value the tile last set while renumbering; -1 means the thing lies on no
    // stack.
    if (m_stackPos >= 0)
        return m_stackPos;
    g_logger.traceError("got a thing with invalid stackpos");
    return -1;
}

int Thing::layerPriority(const ThingType* type, bool creature)
{
    // Creatures take 4 whatever their type, and untyped things take 5. The flags are tested in the
    // order ground, border, bottom, top, so a type with several flags gets the lowest number.
    if (creature)
        return CreaturePriority;
    if (!type)
        return 5;
    if (type->isGround())
        return 0;
    if (type->isGroundBorder())
        return 1;
    if (type->isOnBottom())
        return 2;
    if (type->isOnTop())
        return 3;
    return 5;
}

// Asked on every stack placement; it compares the running client version with 800.
bool Thing::splashesStackFirst() { return g_game.getClientVersion() <= LastSplashPriorityVersion; }

void Thing::setMarked(std::string_view color)
{
    const Color parsed(color);
    // The colour is assigned only when its RGBA differs, but updatePlainLook and the mark check
    // run either way.
    if (parsed.rgba() != m_markedColor.rgba())
        m_markedColor = parsed;
    updatePlainLook();
    // Only a mark that is on tells the tile; taking a mark off is silent.
    if (isMarked())
        onMarked();
}

void Thing::onMarked() const
{
    // Only a tile sets a stack position.
    if (m_stackPos < 0)
        return;
    // The tile is found from the stored position; a thing off the map finds none.
    if (const auto tile = getTile())
        tile->onThingMarked();
}

void Thing::setHighlight(std::string_view color)
{
    const Color parsed(color);
    if (parsed.rgba() != m_highlightColor.rgba())
        m_highlightColor = parsed;
    updatePlainLook();
}

Color Thing::pulsing(Color& color)
{
    // White is the off colour and is returned untouched.
    if (color == Color::white)
        return color;
    // The alpha runs over a one-second cycle. At t 0 it is 500/1000 + 0.1 = 0.6 (153), at t 500 it
    // is 0.1 (25), and it rises back to about 0.6 at t 999. The colour is changed in place.
    const int64_t t = g_clock.millis() % 1000;
    const float alpha = std::abs(static_cast<float>(t) - 500.0f) / 1000.0f + 0.1f;
    color.setAlpha(static_cast<int>(alpha * 255.0f));
    color.update();
    return color;
}

void Thing::setScaleFactor(float scale, uint16_t durationMs)
{
    m_scaleDuration = durationMs;
    // The scale is stored as a whole percent clamped into uint16_t, so a scale of 1.5 gives 150.
    m_scalePercent = stdext::clampedCast<uint16_t>(scale * 100.0f);
    m_scaleTimer.restart();
}

float Thing::getScaleFactor() const
{
    // 100 percent means no scaling, whatever the timer says.
    if (m_scalePercent == 100)
        return 1.0f;
    // A zero duration gives the full size at once; otherwise progress is the elapsed milliseconds
    // over the duration.
    const float progress = m_scaleDuration == 0
        ? 1.0f
        : static_cast<float>(m_scaleTimer.ticksElapsed()) / static_cast<float>(m_scaleDuration);
    const float percent = m_scalePercent;
    // min caps the growth at the target once progress passes 1. For example, with 150 percent over
    // 200 ms, 100 ms gives 75/100 = 0.75, and 300 ms gives 1.5.
    return std::min(percent, percent * progress) / 100.0f;
}

void Thing::setShader(std::string_view name)
{
    // An empty name clears the shader without a look-up.
    const PainterShaderProgramPtr program = name.empty() ? nullptr : g_shaders.getShader(std::string(name));
    // An unknown name gives a null program and so id 0, the same as having no shader.
    m_shaderId = program ? program->getId() : 0;
    updatePlainLook();
}

PainterShaderProgramPtr Thing::getShader() const { return g_shaders.getShaderById(m_shaderId); }

bool Thing::canDraw(const Color& color) const
{
    const ThingType* type = getThingType();
    // Without a type nothing is drawn. Otherwise canDrawType needs the drawable switch, a non-zero
    // id, and both the colour's alpha and the type's opacity above 0.003.
    return type && canDrawType(*type, color);
}

int Thing::getAnimationPhases() const
{
    const ThingType* type = getThingType();
    return type ? type->getAnimationPhases() : 0;
}

Animator* Thing::getIdleAnimator() const
{
    const ThingType* type = getThingType();
    return type ? type->getIdleAnimator() : nullptr;
}

// Generates one const forwarder per name: the type's value, or the fallback when there is no type.
#define THING_TYPE_VALUE(result, name, fallback)         \
    result Thing::name() const                           \
    {                                                    \
        const ThingType* type = getThingType();          \
        return type ? type->name() : fallback;           \
    }

THING_TYPE_VALUE(int, getLayers, 0)
THING_TYPE_VALUE(int, getNumPatternX, 0)
THING_TYPE_VALUE(int, getNumPatternY, 0)
THING_TYPE_VALUE(int, getNumPatternZ, 0)
THING_TYPE_VALUE(int, getRealSize, 0)
THING_TYPE_VALUE(uint16_t, getClassification, 0)
THING_TYPE_VALUE(uint32_t, getCyclopediaType, 0)
THING_TYPE_VALUE(PLAYER_ACTION, getDefaultAction, PLAYER_ACTION_NONE)
THING_TYPE_VALUE(uint32_t, getImbueSlots, 0)
THING_TYPE_VALUE(uint32_t, getMinimumLevel, 0)
THING_TYPE_VALUE(uint32_t, getProficiencyId, 0)
THING_TYPE_VALUE(uint32_t, getWeaponType, 0)
THING_TYPE_VALUE(int, getMeanPrice, 0)
#undef THING_TYPE_VALUE

std::vector<uint32_t> Thing::getRestrictVocation() const
{
    const ThingType* type = getThingType();
    // Returned by value: an empty vector when there is no type.
    return type ? type->getRestrictVocation() : std::vector<uint32_t>{};
}

const MarketData& Thing::getMarketData() const
{
    // Static empty objects let the reference-returning forms give a valid object when there is no
    // type.
    static const MarketData empty;
    const ThingType* type = getThingType();
    return type ? type->getMarketData() : empty;
}

const std::vector<NPCData>& Thing::getNpcSaleData() const
{
    static const std::vector<NPCData> empty;
    const ThingType* type = getThingType();
    return type ? type->getNpcSaleData() : empty;
}

bool Thing::isDecoKit() const
{
    const ThingType* type = getThingType();
    return type && type->hasAttribute(ThingAttrDecoKit);
}

bool Thing::isOpaque() const
{
    const ThingType* type = getThingType();
    // Only an opacity of exactly 1 counts. Any other value is false here, including -1, which the
    // tile treats as not yet settled.
    return type && type->getOpaque() == 1;
}

// Called directly rather than through typeFlag: tiles ask these of every thing they hold on each change and
// on every draw. The type's flag goes first, so that only a thing whose type has it pays the second virtual
// call that rules creatures out.
bool Thing::isGround() const
{
    const ThingType* type = getThingType();
    return type && type->isGround() && !isCreature();
}

bool Thing::isGroundBorder() const
{
    const ThingType* type = getThingType();
    return type && type->isGroundBorder() && !isCreature();
}

bool Thing::isOnBottom() const
{
    const ThingType* type = getThingType();
    return type && type->isOnBottom() && !isCreature();
}

bool Thing::isOnTop() const
{
    const ThingType* type = getThingType();
    return type && type->isOnTop() && !isCreature();
}

bool Thing::isSingleGround() const
{
    const ThingType* type = getThingType();
    // Width times height of 1 means a one-square sprite.
    return type && type->isGround() && type->getWidth() * type->getHeight() == 1 && !isCreature();
}

bool Thing::isSingleGroundBorder() const
{
    const ThingType* type = getThingType();
    return type && type->isGroundBorder() && type->getWidth() * type->getHeight() == 1 && !isCreature();
}

bool Thing::isCommon() const
{
    // A thing is common when it is not a creature and is either untyped or in none of the four
    // layers, the same cases in which layerPriority gives 5.
    if (isCreature())
        return false;
    const ThingType* type = getThingType();
    return !type || !(type->isGround() || type->isGroundBorder() || type->isOnBottom() || type->isOnTop());
}
