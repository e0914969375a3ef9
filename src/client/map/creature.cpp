/*
 * Gives a creature its behaviour apart from drawing and stepping: the thing type and offsets its
 * outfit selects, its light, how a reported appearance or removal becomes a walk or a
 * disappearance, setters that tell scripts only about real changes, marks and pictures, effects
 * that pause walk animation or swap the look, the phase to draw, paperdolls and the information
 * widget. Later work runs through the dispatcher with a shared pointer from self(). A removal is
 * only posted, so an appearance in the same batch cancels it and is compared with the position
 * held before.
 */
#include "client/map/creature.h"

#include <algorithm>

#include "client/map/map.h"
#include "client/map/tile.h"
#include "client/things/thing_type_manager.h"
#include "client/world/game.h"
#include "client/world/game_config.h"
#include "client/world/world_lua_values.h"
#include "core/clock.h"
#include "core/event_dispatcher.h"
#include "core/logger.h"
#include "core/stats.h"
#include "graphics/shader_manager.h"
#include "graphics/texture_manager.h"
#include "lua/lua_interface.h"
#include "sound/sound_manager.h"
#include "ui/ui_widget.h"

namespace {

// Servers with outfit wings, auras, effects and shaders.
constexpr Vtr::GameFeature GameWingsAurasEffectsShader = 118;
// The outfit look that makes a non-player creature invisible.
constexpr uint16_t InvisibleLook = 13;

// The information colour for a health percent, tested from the top: 50 falls to the 31 band and
// gives (161, 161, 0).
Color healthColor(uint8_t percent)
{
    if (percent >= 93)
        return Color(0, 188, 0);
    if (percent >= 61)
        return Color(80, 161, 80);
    if (percent >= 31)
        return Color(161, 161, 0);
    if (percent >= 9)
        return Color(191, 10, 10);
    if (percent >= 4)
        return Color(145, 15, 15);
    return Color(133, 12, 12);
}

// Diagonal facings are drawn with the side look: NorthEast and SouthEast show East, SouthWest and
// NorthWest show West.
Vtr::Direction drawingDirection(Vtr::Direction direction)
{
    switch (direction) {
    case Vtr::NorthEast:
    case Vtr::SouthEast:
        return Vtr::East;
    case Vtr::SouthWest:
    case Vtr::NorthWest:
        return Vtr::West;
    default:
        return direction;
    }
}

} // namespace

Creature::Creature() : Thing(Kind::Creature)
{
    g_stats.addCreature();
    m_typingIconTexture = g_textures.getTexture(g_gameConfig.getTypingIcon());
    m_nameCache.setFont(g_gameConfig.getCreatureNameFont());
    m_nameCache.setAlign(Fw::AlignTopCenter);
}

Creature::~Creature()
{
    g_stats.removeCreature();
    // Pending events hold the creature; whatever is left belongs to nobody now.
    cancelEvent(m_walkUpdateEvent);
    cancelEvent(m_walkFinishAnimEvent);
    cancelEvent(m_disappearEvent);
}

// Cancels the event if it is still alive and forgets it either way, so a second call does nothing.
void Creature::cancelEvent(std::weak_ptr<Event>& event)
{
    if (const auto pending = event.lock())
        pending->cancel();
    event.reset();
}

ThingType* Creature::getThingType() const
{
    // An outfit of creature category names its look in type; item and effect looks use auxType.
    const uint16_t id = m_outfit.category == ThingCategoryCreature ? m_outfit.type : m_outfit.auxType;
    if (m_outfit.category >= ThingInvalidCategory)
        return nullptr;
    return g_things.getRawThingType(id, m_outfit.category);
}

ThingType* Creature::getMountThingType() const
{
    return m_outfit.mount ? g_things.getRawThingType(m_outfit.mount, ThingCategoryCreature) : nullptr;
}

Point Creature::getDisplacement() const
{
    // Effect looks are offset by 8 on both axes and item looks not at all, whatever their thing
    // type says.
    if (m_outfit.category == ThingCategoryEffect)
        return Point(8, 8);
    if (m_outfit.category == ThingCategoryItem)
        return Point(0, 0);
    return Thing::getDisplacement();
}

int Creature::getDisplacementX() const
{
    if (m_outfit.category == ThingCategoryEffect)
        return 8;
    if (m_outfit.category == ThingCategoryItem)
        return 0;
    // A mount's displacement takes the place of the look's.
    if (const ThingType* mount = getMountThingType())
        return mount->getDisplacementX();
    const ThingType* type = getThingType();
    return type ? type->getDisplacementX() : 0;
}

int Creature::getDisplacementY() const
{
    if (m_outfit.category == ThingCategoryEffect)
        return 8;
    if (m_outfit.category == ThingCategoryItem)
        return 0;
    if (const ThingType* mount = getMountThingType())
        return mount->getDisplacementY();
    const ThingType* type = getThingType();
    return type ? type->getDisplacementY() : 0;
}

Light Creature::getLight() const
{
    const Light typeLight = Thing::getLight();
    // The reported light wins only when it has a colour and is at least as strong: type intensity
    // 3 and reported 2 keep the type's light.
    if (m_light.color != 0 && m_light.intensity >= typeLight.intensity)
        return m_light;
    return typeLight;
}

bool Creature::hasLight() const { return Thing::hasLight() || getLight().intensity != 0; }

bool Creature::isInvisible() const
{
    return m_outfit.category == ThingCategoryEffect && m_outfit.auxType == InvisibleLook;
}

bool Creature::canShoot(int distance) const
{
    const TilePtr tile = getTile();
    return tile && tile->canShoot(distance);
}

void Creature::onPositionChange(const Position& newPosition, const Position& oldPosition)
{
    if (isLocalPlayer())
        g_sounds.updateAmbience(newPosition, oldPosition);
    callLuaField("onPositionChange", newPosition, oldPosition);
}

void Creature::onAppear()
{
    // A removal still waiting to run is dropped, so a remove and add in one batch is seen as a
    // move from the position onDisappear saved.
    cancelEvent(m_disappearEvent);
    if (m_cameraFollowing && m_oldPosition != m_position)
        g_map.refreshViews();

    // m_removed starts true, so a first appearance stops any walk and fires only onAppear.
    if (m_removed) {
        stopWalk();
        m_removed = false;
    } else if (m_oldPosition == m_position) {
        return;
    } else if (m_oldPosition.z == m_position.z && std::abs(m_oldPosition.x - m_position.x) <= 1 &&
               std::abs(m_oldPosition.y - m_position.y) <= 1 && m_allowAppearWalk) {
        // A one-square move on the same floor, allowed once by the protocol, plays as a step and
        // fires onWalk instead of onAppear; (1,1) to (2,2) on one floor qualifies.
        m_allowAppearWalk = false;
        walk(m_oldPosition, m_position);
        callLuaField("onWalk", m_oldPosition, m_position);
        return;
    } else {
        // A longer move, a floor change or an unallowed step reads as leaving and coming back:
        // onDisappear, then onAppear.
        stopWalk();
        callLuaField("onDisappear");
    }
    callLuaField("onAppear");
}

void Creature::onDisappear()
{
    cancelEvent(m_disappearEvent);
    // Saved now for the comparison a later onAppear makes.
    m_oldPosition = m_position;
    const auto creature = self();
    m_disappearEvent = g_dispatcher.addEvent([creature] {
        creature->m_removed = true;
        creature->stopWalk();
        creature->callLuaField("onDisappear");
        // The local player keeps its position after removal; others are moved to an empty
        // position.
        if (!creature->isLocalPlayer())
            creature->setPosition(Position(), 0);
        creature->m_oldPosition = Position();
        creature->m_disappearEvent.reset();
        // The player stops attacking or following what left the map.
        if (creature == g_game.getAttackingCreature())
            g_game.attack(nullptr);
        else if (creature == g_game.getFollowingCreature())
            g_game.follow(nullptr);
    });
}

void Creature::setHealthPercent(uint8_t healthPercent)
{
    // m_healthPercent starts at 101, so the first report of 0 to 100 always fires.
    if (healthPercent == m_healthPercent)
        return;
    const uint8_t old = m_healthPercent;
    m_healthPercent = healthPercent;
    m_informationColor = healthColor(healthPercent);
    static const LuaEventKey changeEvent("onHealthPercentChange");
    callLuaField(changeEvent, healthPercent, old);
    // onDeath follows the change event and fires only on the change to 0, since an equal value
    // returns above.
    if (healthPercent == 0)
        callLuaField("onDeath");
}

// Each generated setter stores and reports only a changed value; m_type starts at 255, so
// setType(255) on a new creature reports nothing.
#define CREATURE_EVENT_SETTER(setter, type, field, event) \
    void Creature::setter(type value)                     \
    {                                                     \
        if (value == field)                               \
            return;                                       \
        field = value;                                    \
        static const LuaEventKey key(event);              \
        callLuaField(key, value);                         \
    }

CREATURE_EVENT_SETTER(setSkull, uint8_t, m_skull, "onSkullChange")
CREATURE_EVENT_SETTER(setShield, uint8_t, m_shield, "onShieldChange")
CREATURE_EVENT_SETTER(setEmblem, uint8_t, m_emblem, "onEmblemChange")
CREATURE_EVENT_SETTER(setIcon, uint8_t, m_icon, "onIconChange")
CREATURE_EVENT_SETTER(setType, uint8_t, m_type, "onTypeChange")
#undef CREATURE_EVENT_SETTER

void Creature::setBaseSpeed(uint16_t baseSpeed)
{
    if (baseSpeed == m_baseSpeed)
        return;
    const uint16_t old = m_baseSpeed;
    m_baseSpeed = baseSpeed;
    static const LuaEventKey changeEvent("onBaseSpeedChange");
    callLuaField(changeEvent, baseSpeed, old);
}

void Creature::setName(const std::string& name)
{
    if (name == m_name)
        return;
    const std::string old = m_name;
    m_name = name;
    m_nameCache.setText(name);
    callLuaField("onChangeName", name, old);
}

void Creature::setOutfit(const Outfit& outfit, bool fireEvent)
{
    if (outfit.isSameLook(m_outfit))
        return;
    Outfit stored = outfit;
    // An outfit without category is a creature look when auxType is 0, else an item look.
    if (stored.category == ThingInvalidCategory)
        stored.category = stored.auxType == 0 ? ThingCategoryCreature : ThingCategoryItem;
    const Outfit previous = m_outfit;
    m_outfit = stored;

    // Mount pattern and the exact-size cache belong to the old look; the walk phase is kept only
    // while static walking animates.
    m_mountPattern = 0;
    m_exactSizeCache = 0;
    if (m_staticWalkingSpeed == 0)
        m_walkAnimationPhase = 0;

    const ThingType* type = getThingType();
    if (!type) {
        g_logger.error("Creature::setOutfit - Invalid thing type for creature {}.", m_creatureId);
        // The previous outfit comes back without an event.
        m_outfit = previous;
        return;
    }
    m_id = type->getId();
    if (m_outfit.mount)
        m_mountPattern = type->getNumPatternZ() > 1 ? 1 : 0;
    if (g_game.getFeature(GameWingsAurasEffectsShader)) {
        // With this feature on, the stored outfit's wings, auras and effects are zeroed and its
        // shader named "Outfit - Default", and onOutfitChange sees these values.
        m_outfit.wings = m_outfit.auras = m_outfit.effects = 0;
        m_outfit.shaders = "Outfit - Default";
    }
    if (fireEvent)
        callLuaField("onOutfitChange", m_outfit, previous);
}

void Creature::setIcons(const std::vector<CreatureIcon>& icons)
{
    IconsData& data = iconsData();
    // The drawn pictures of the old icons go; one onIconsChange per new icon follows, in list
    // order.
    data.drawn.clear();
    data.icons = icons;
    for (const auto& icon : icons)
        callLuaField("onIconsChange", icon.icon, icon.category, icon.count);
}

Creature::IconsData& Creature::iconsData()
{
    // Made on first use, so creatures that never get icons carry no text cache.
    if (!m_icons) {
        m_icons = std::make_unique<IconsData>();
        m_icons->countText.setFont(g_gameConfig.getStaticTextFont());
        m_icons->countText.setAlign(Fw::AlignCenter);
    }
    return *m_icons;
}

void Creature::setSkullTexture(const std::string& path) { m_skullTexture = g_textures.getTexture(path); }
void Creature::setEmblemTexture(const std::string& path) { m_emblemTexture = g_textures.getTexture(path); }
void Creature::setTypeTexture(const std::string& path) { m_typeTexture = g_textures.getTexture(path); }
void Creature::setIconTexture(const std::string& path) { m_iconTexture = g_textures.getTexture(path); }
void Creature::setTypingIconTexture(const std::string& path) { m_typingIconTexture = g_textures.getTexture(path); }

void Creature::setShieldTexture(const std::string& path, bool blink)
{
    m_shieldTexture = g_textures.getTexture(path);
    m_showShieldTexture = true;
    // Only the change from not blinking to blinking schedules the cycle, so repeated calls keep
    // one chain of updates.
    if (blink && !m_shieldBlink) {
        const auto creature = self();
        g_dispatcher.scheduleEvent([creature] { creature->updateShield(); }, g_gameConfig.getShieldBlinkTicks());
    }
    m_shieldBlink = blink;
}

void Creature::updateShield()
{
    // Each run flips visibility and schedules the next while the shield is non-zero and blinking;
    // with blink off the chain ends with the picture shown.
    m_showShieldTexture = !m_showShieldTexture;
    if (m_shield != 0) {
        if (m_shieldBlink) {
            const auto creature = self();
            g_dispatcher.scheduleEvent([creature] { creature->updateShield(); }, g_gameConfig.getShieldBlinkTicks());
        } else {
            m_showShieldTexture = true;
        }
    } else if (!m_shieldBlink) {
        m_showShieldTexture = true;
    }
}

void Creature::setIconsTexture(const std::string& path, const Rect& clip, uint16_t count)
{
    iconsData().drawn.push_back({g_textures.getTexture(path), clip, count});
}

void Creature::setMountShader(const std::string& name)
{
    // An empty or unknown shader name leaves id 0.
    const auto shader = name.empty() ? nullptr : g_shaders.getShader(name);
    m_mountShader = shader ? shader->getId() : 0;
}

void Creature::addTimedSquare(uint8_t color)
{
    m_showTimedSquare = true;
    // Colour 0 is drawn as cube colour 1; the hide is scheduled per call.
    m_timedSquareColor = Color::fromCube216(color == 0 ? 1 : color);
    const auto creature = self();
    g_dispatcher.scheduleEvent([creature] { creature->m_showTimedSquare = false; },
                               g_gameConfig.getVolatileSquareDuration());
}

void Creature::showStaticSquare(const Color& color)
{
    m_showStaticSquare = true;
    m_staticSquareColor = color;
}

void Creature::setText(const std::string& text, const Color& color)
{
    // Created on first use; getText answers empty until then.
    if (!m_text)
        m_text = std::make_shared<StaticText>();
    m_text->setText(text);
    m_text->setColor(color);
}

std::string Creature::getText() const { return m_text ? m_text->getText() : std::string(); }

void Creature::setDirection(Vtr::Direction direction)
{
    if (direction >= Vtr::InvalidDirection)
        return;
    m_direction = direction;
    const Vtr::Direction drawn = drawingDirection(direction);
    // Pattern X is the drawn facing, so a creature turned NorthEast uses the East pattern.
    m_patternX = static_cast<uint8_t>(drawn);
    updateAttachedEffects(drawn);
    for (const PaperdollPtr& paperdoll : m_paperdolls) {
        // Paperdolls with no thing type keep their old facing.
        if (paperdoll->getThingType())
            paperdoll->setDirection(drawn);
    }
}

void Creature::turnTo(Vtr::Direction direction)
{
    // During a step the turn waits in m_walkTurnDirection.
    if (!m_walking)
        setDirection(direction);
    else
        m_walkTurnDirection = direction;
}

void Creature::setBounce(uint8_t minHeight, uint8_t height, uint16_t speed)
{
    m_bounceMinHeight = minHeight;
    m_bounceHeight = height;
    m_bounceSpeed = speed;
    m_bounceTimer.restart();
}

uint8_t Creature::setDisableWalkAnimation(bool disable)
{
    // Counts nested disables from several effects: two disables then one enable leave 1; an enable
    // at 0 stays 0.
    if (disable)
        ++m_disableWalkAnimation;
    else
        m_disableWalkAnimation = m_disableWalkAnimation > 1 ? m_disableWalkAnimation - 1 : 0;
    return m_disableWalkAnimation;
}

void Creature::onStartAttachEffect(const AttachedEffectPtr& effect)
{
    if (effect->isDisabledWalkAnimation())
        setDisableWalkAnimation(true);
    // Creature and missile effects take the creature's facing when attached.
    if (const ThingType* type = effect->getThingType();
        type && (type->getCategory() == ThingCategoryCreature || type->getCategory() == ThingCategoryMissile))
        effect->setDirection(m_direction);
}

void Creature::onDispatcherAttachEffect(const AttachedEffectPtr& effect)
{
    const ThingType* type = effect->getThingType();
    // Only transform effects with a thing type act, and not while the look is already temporary,
    // so a second transform never saves a temporary look as the one to restore.
    if (!effect->isTransform() || !type || m_outfit.temp)
        return;
    effect->setSavedOutfit(m_outfit);
    Outfit temporary = m_outfit;
    temporary.temp = true;
    // The temporary look takes the effect type's category; a creature type goes in type and any
    // other in auxType, matching getThingType.
    temporary.category = type->getCategory();
    if (temporary.category == ThingCategoryCreature)
        temporary.type = type->getId();
    else
        temporary.auxType = type->getId();
    setOutfit(temporary, true);
}

void Creature::onStartDetachEffect(const AttachedEffectPtr& effect)
{
    if (effect->isDisabledWalkAnimation())
        setDisableWalkAnimation(false);
    // The saved look comes back only if onDispatcherAttachEffect stored one.
    if (effect->isTransform() && effect->getSavedOutfit().category != ThingInvalidCategory)
        setOutfit(effect->getSavedOutfit(), true);
}

int Creature::getExactSize(int, int, int, int, int)
{
    // 0 marks an empty cache; setOutfit clears it.
    if (m_exactSizeCache != 0)
        return m_exactSizeCache;
    ThingType* type = getThingType();
    if (!type)
        return 0;
    int size = 0;
    if (m_outfit.category == ThingCategoryCreature) {
        // Mounted looks are measured at Z pattern 1, the mounted pattern.
        const int z = m_outfit.mount != 0 ? 1 : 0;
        for (int layer = 0; layer < type->getLayers(); ++layer)
            size = std::max(size, type->getExactSize(layer, 0, 0, z, 0));
    } else {
        size = type->getExactSize(0, 0, 0, 0, 0);
    }
    // Kept between the sprite size and 255 to fit the byte cache: with 32-pixel sprites, 20
    // becomes 32 and 300 becomes 255.
    m_exactSizeCache = static_cast<uint8_t>(std::min(std::max<int>(size, g_gameConfig.getSpriteSize()), 255));
    return m_exactSizeCache;
}

int Creature::getCurrentAnimationPhase(bool mount)
{
    if (!m_canAnimate)
        return 0;
    ThingType* type = mount ? getMountThingType() : getThingType();
    if (!type)
        return 0;
    // With an idle animation, walking phases are numbered after the idle ones: 2 idle phases and
    // walk phase 1 give phase 2. Walk phase 0 means standing and plays the idle phase.
    if (Animator* idle = type->getIdleAnimator()) {
        if (m_walkAnimationPhase == 0)
            return idle->getPhase();
        return m_walkAnimationPhase - 1 + idle->getAnimationPhases();
    }
    // Always-animating types run on their own; their phases start after the animator's phase
    // count.
    if (type->isAnimateAlways()) {
        const int before = type->getAnimatorPhaseCount();
        if (Animator* animator = type->getAnimator())
            return animator->getPhase() + before;
        const int phases = type->getAnimationPhases();
        if (phases <= 0)
            return before;
        // Without an animator the phases share one second: 4 phases give 250 ms each, and at clock
        // 1600 ms the phase is 600 / 250 = 2 plus that offset.
        const int64_t ticks = std::max<int64_t>(1, std::llround(1000.0 / phases));
        return static_cast<int>((g_clock.millis() % (phases * ticks)) / ticks) + before;
    }
    // Otherwise the walk phase, or 0 while any effect disables walk animation.
    return m_disableWalkAnimation > 0 ? 0 : m_walkAnimationPhase;
}

void Creature::attachPaperdoll(const PaperdollPtr& paperdoll)
{
    if (!paperdoll)
        return;
    paperdoll->setDirection(drawingDirection(m_direction));
    // Inserted before the first paperdoll of higher priority, so equal priorities keep their
    // attach order.
    const auto at = std::find_if(m_paperdolls.begin(), m_paperdolls.end(), [&](const PaperdollPtr& attached) {
        return attached->getPriority() > paperdoll->getPriority();
    });
    m_paperdolls.insert(at, paperdoll);
    const auto creature = self();
    // onAttach is posted, so it runs after the caller returns.
    g_dispatcher.addEvent([paperdoll, creature] { paperdoll->callLuaField("onAttach", creature); });
}

bool Creature::detachPaperdollById(uint16_t id)
{
    const auto it = std::find_if(m_paperdolls.begin(), m_paperdolls.end(),
                                 [id](const PaperdollPtr& paperdoll) { return paperdoll->getId() == id; });
    if (it == m_paperdolls.end())
        return false;
    const PaperdollPtr paperdoll = *it;
    // onDetach runs while the paperdoll is still attached.
    paperdoll->callLuaField("onDetach", self());
    // Looked up again: the script may have changed the list.
    std::erase(m_paperdolls, paperdoll);
    return true;
}

bool Creature::detachPaperdollBySlot(uint8_t slot)
{
    std::vector<PaperdollPtr> detached;
    // Here the priority is taken as the slot; every match is removed before any onDetach runs.
    std::erase_if(m_paperdolls, [&](const PaperdollPtr& paperdoll) {
        if (paperdoll->getPriority() != slot)
            return false;
        detached.push_back(paperdoll);
        return true;
    });
    for (const PaperdollPtr& paperdoll : detached)
        paperdoll->callLuaField("onDetach", self());
    return !detached.empty();
}

void Creature::clearPaperdolls()
{
    // Taken out first: a script that attaches or detaches from "onDetach" must not change the list walked.
    const std::vector<PaperdollPtr> detached = std::move(m_paperdolls);
    // Puts the moved-from vector into a known empty state.
    m_paperdolls.clear();
    for (const PaperdollPtr& paperdoll : detached)
        paperdoll->callLuaField("onDetach", self());
}

PaperdollPtr Creature::getPaperdollById(uint16_t id) const
{
    for (const PaperdollPtr& paperdoll : m_paperdolls) {
        if (paperdoll->getId() == id)
            return paperdoll;
    }
    return nullptr;
}

void Creature::setWidgetInformation(const UIWidgetPtr& widget)
{
    if (widget == m_widgetInformation)
        return;
    // A widget already destroyed is not removed from the map again.
    if (m_widgetInformation && !m_widgetInformation->isDestroyed())
        g_map.removeAttachedWidget(m_widgetInformation);
    m_widgetInformation = widget;
    if (!widget)
        return;
    // The new widget cannot be dragged and is attached to this creature.
    widget->setDraggable(false);
    g_map.addAttachedWidget(widget, std::static_pointer_cast<AttachableObject>(asLuaObject()));
}
