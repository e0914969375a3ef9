// A player, monster or NPC on the map: its look (an `Outfit`), the status the server reports (health and
// mana percent, skull, shield, emblem, type, speed, icons, light), the marks drawn with it and its walking
// between tiles. Each reported change goes through a setter that tells the scripts ("onHealthPercentChange",
// "onWalk", "onAppear", ...). The protocol makes creatures, the map places them. Shared pointer; logic
// thread only: every event the creature posts or schedules holds a shared pointer to it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/map/paperdoll.h"
#include "client/map/static_text.h"
#include "client/map/thing.h"
#include "client/world/outfit.h"
#include "core/clamped_cast.h"
#include "core/color.h"
#include "core/point.h"
#include "core/rect.h"
#include "core/timer.h"
#include "graphics/cached_text.h"

class Event;
class ScheduledEvent;
class Texture;
class Tile;
class Creature;
struct MapViewDrawInfo;
using EventPtr = std::shared_ptr<Event>;
using ScheduledEventPtr = std::shared_ptr<ScheduledEvent>;
using TexturePtr = std::shared_ptr<Texture>;
using TilePtr = std::shared_ptr<Tile>;
using CreaturePtr = std::shared_ptr<Creature>;

// The player's own figures that the information bars show; only the local player has them.
struct PlayerBars
{
    double mana{0};
    double maxMana{0};
    double manaShield{0};
    double maxManaShield{0};
    uint8_t harmony{0};
    bool serene{false};
    uint8_t vocation{0};
};

// Bits of the map view's draw flags that ask for the information above creatures.
enum CreatureDrawFlags : uint32_t
{
    DrawHealthBars = 4,
    DrawNames = 8,
    DrawManaBar = 16,
    DrawHarmony = 32,
};

// One icon as the server reports it.
struct CreatureIcon
{
    uint16_t count{0};
    uint8_t category{0};
    uint8_t icon{0};
};

class Creature : public Thing
{
public:
    Creature();
    ~Creature() override;
    static CreaturePtr create() { return std::make_shared<Creature>(); }

    void onStartAttachEffect(const AttachedEffectPtr& effect) override;
    void onDispatcherAttachEffect(const AttachedEffectPtr& effect) override;
    void onStartDetachEffect(const AttachedEffectPtr& effect) override;

    void setId(uint32_t id) override { m_creatureId = id; }
    uint32_t getId() const override { return m_creatureId; }
    Point getDisplacement() const override;
    int getDisplacementX() const override;
    int getDisplacementY() const override;
    Light getLight() const override;
    bool hasLight() const override;
    void onPositionChange(const Position& newPosition, const Position& oldPosition) override;
    void onAppear() override;
    void onDisappear() override;
    // The type of the outfit's look: the look type for creature outfits, else the auxiliary type.
    ThingType* getThingType() const override;
    ThingType* getMountThingType() const;
    // The largest exact size of the look's layers at pattern 0 (mounted pattern when mounted), frame 0,
    // at least the sprite size; cached until the outfit changes. The arguments are ignored.
    int getExactSize(int layer = 0, int xPattern = 0, int yPattern = 0, int zPattern = 0,
                     int animationPhase = 0) override;
    // The animation phase to draw the creature's (or, with mount, the mount's) thing type with.
    int getCurrentAnimationPhase(bool mount = false);

    // Drawing (draw preparation; see creature_draw.cpp and creature_information.cpp). draw and drawLight
    // get the point of the creature's square and add the walk offset themselves.
    void draw(const Point& dest, bool drawThings = true, LightView* lightView = nullptr) override;
    void drawLight(const Point& dest, LightView* lightView) override;
    // The look at dest; white draws normally, any other colour the silhouette in that colour.
    void internalDraw(Point dest, const Color& color = Color::white);
    // The look into a UI rectangle: a square of `size` at its top-left corner, or the whole of it for 0.
    void drawOutfitInRect(const Rect& rect, uint8_t size = 0, bool center = false);
    // Name, bars, text, typing mark and icons above the creature into the creature-information pool.
    void drawInformation(const MapViewDrawInfo& info, const Point& dest, uint32_t drawFlags);
    // The local player answers its mana, shield and harmony; other creatures have none.
    virtual std::optional<PlayerBars> getPlayerBars() const { return std::nullopt; }

    // Paperdolls, kept in ascending priority.
    void attachPaperdoll(const PaperdollPtr& paperdoll);
    bool detachPaperdollById(uint16_t id);
    bool detachPaperdollBySlot(uint8_t slot);
    void clearPaperdolls();
    PaperdollPtr getPaperdollById(uint16_t id) const;
    bool hasPaperdoll(uint16_t id) const { return getPaperdollById(id) != nullptr; }
    const std::vector<PaperdollPtr>& getPaperdolls() const { return m_paperdolls; }

    // Walking (slots of the class family; the local player refines them).
    virtual void walk(const Position& from, const Position& to);
    virtual void stopWalk();
    virtual void terminateWalk();
    virtual void onWalking() {}

    // Setters that tell the scripts when the value changes.
    void setHealthPercent(uint8_t healthPercent);
    void setSkull(uint8_t skull);
    void setShield(uint8_t shield);
    void setEmblem(uint8_t emblem);
    void setIcon(uint8_t icon);
    void setType(uint8_t type);
    void setBaseSpeed(uint16_t baseSpeed);
    void setSpeed(uint16_t speed);
    void setName(const std::string& name);
    // Refused, logged, when the outfit's thing type does not exist.
    void setOutfit(const Outfit& outfit, bool fireEvent = true);
    void setIcons(const std::vector<CreatureIcon>& icons);
    void onCreate() { callLuaField("onCreate"); }

    void setManaPercent(uint8_t manaPercent) { m_manaPercent = manaPercent; }
    void setVocation(uint8_t vocation) { m_vocation = vocation; }
    void setTyping(bool typing) { m_typing = typing; }
    // The widget that stands in for the drawn name and bars; the map moves it with the creature. A previous
    // widget is destroyed; none drops it.
    void setWidgetInformation(const UIWidgetPtr& widget);
    const UIWidgetPtr& getWidgetInformation() const { return m_widgetInformation; }
    void setDrawOutfitColor(bool draw) { m_drawOutfitColor = draw; }
    void setNameShader(const std::string& name) { m_nameShader = name; }
    void setMasterId(uint32_t id) { m_masterId = id; }
    void setPassable(bool passable) { m_passable = passable; }
    void setLight(const Light& light) { m_light = light; }
    // Set by the protocol before it moves the creature one square, so the move shows as a step.
    void allowAppearWalk() { m_allowAppearWalk = true; }
    // Set and cleared by the map view whose camera follows the creature.
    void setCameraFollowing(bool following) { m_cameraFollowing = following; }
    bool isCameraFollowing() const { return m_cameraFollowing; }

    const std::string& getName() const { return m_name; }
    const Outfit& getOutfit() const { return m_outfit; }
    Vtr::Direction getDirection() const { return m_direction; }
    uint8_t getHealthPercent() const { return m_healthPercent; }
    uint8_t getManaPercent() const { return m_manaPercent; }
    uint8_t getSkull() const { return m_skull; }
    uint8_t getShield() const { return m_shield; }
    uint8_t getEmblem() const { return m_emblem; }
    uint8_t getIcon() const { return m_icon; }
    uint8_t getType() const { return m_type; }
    uint16_t getSpeed() const { return m_speed; }
    uint16_t getBaseSpeed() const { return m_baseSpeed; }
    uint16_t getFormulaSpeed() const { return m_formulaSpeed; }
    uint32_t getMasterId() const { return m_masterId; }
    uint8_t getVocation() const { return m_vocation; }
    bool getTyping() const { return m_typing; }
    const std::string& getNameShader() const { return m_nameShader; }
    const Color& getInformationColor() const { return m_informationColor; }
    std::vector<CreatureIcon> getIcons() const { return m_icons ? m_icons->icons : std::vector<CreatureIcon>{}; }
    bool isPassable() const { return m_passable; }
    bool isDead() const { return m_healthPercent == 0; }
    bool isFullHealth() const { return m_healthPercent == 100; }
    bool isRemoved() const { return m_removed; }
    bool isInvisible() const;
    bool canBeSeen() const { return !isInvisible() || isPlayer(); }
    bool isCovered() const { return false; }
    bool canShoot(int distance) const;
    const Position& getOldPosition() const { return m_oldPosition; }

    // Pictures, loaded through the texture manager.
    void setSkullTexture(const std::string& path);
    void setEmblemTexture(const std::string& path);
    void setTypeTexture(const std::string& path);
    void setIconTexture(const std::string& path);
    void setTypingIconTexture(const std::string& path);
    void setShieldTexture(const std::string& path, bool blink);
    void setIconsTexture(const std::string& path, const Rect& clip, uint16_t count);
    void setMountShader(const std::string& name);
    uint8_t getMountShader() const { return m_mountShader; }
    bool isShowingShieldTexture() const { return m_showShieldTexture; }

    void addTimedSquare(uint8_t color);
    void hideTimedSquare() { m_showTimedSquare = false; }
    void showStaticSquare(const Color& color);
    void hideStaticSquare() { m_showStaticSquare = false; }
    bool isTimedSquareVisible() const { return m_showTimedSquare; }
    const Color& getTimedSquareColor() const { return m_timedSquareColor; }
    bool isStaticSquareVisible() const { return m_showStaticSquare; }
    const Color& getStaticSquareColor() const { return m_staticSquareColor; }

    void setText(const std::string& text, const Color& color = Color::white);
    std::string getText() const;
    void clearText() { setText("", Color::white); }

    // Direction 8 (invalid) is ignored.
    void setDirection(Vtr::Direction direction);
    // Applied when the current step ends.
    void turnTo(Vtr::Direction direction);
    void setBounce(uint8_t minHeight, uint8_t height, uint16_t speed);
    // A counter: true adds one, false takes one (never below 0). Returns the new count.
    uint8_t setDisableWalkAnimation(bool disable);
    bool isDisabledWalkAnimation() const { return m_disableWalkAnimation > 0; }

    // Step timing.
    uint16_t getStepDuration(bool ignoreDiagonal = false, Vtr::Direction direction = Vtr::InvalidDirection);
    float getStepProgress();
    float getStepTicksLeft();
    int64_t getWalkTicksElapsed() const { return m_walkTimer.ticksElapsed(); }
    bool isWalking() const { return m_walking; }
    Point getWalkOffset() const { return m_walkOffset; }
    uint8_t getWalkedPixels() const { return m_walkedPixels; }
    uint8_t getWalkAnimationPhase() const { return m_walkAnimationPhase; }
    const TilePtr& getWalkingTile() const { return m_walkingTile; }
    const Position& getLastStepFromPosition() const { return m_lastStepFromPosition; }
    const Position& getLastStepToPosition() const { return m_lastStepToPosition; }
    Vtr::Direction getLastStepDirection() const { return m_lastStepDirection; }
    // Animates the creature in place with steps of this duration; 0 stops.
    void setStaticWalking(uint16_t duration);
    void jump(int height, int duration);
    Point getJumpOffset() const
    {
        return {stdext::clampedCast<int>(m_jumpOffsetX), stdext::clampedCast<int>(m_jumpOffsetY)};
    }
    int getDrawElevation();
    Point getDrawOffset();

    // Typing (client/protocol/game_channels.cpp): sends the typing flag under the game's action guard.
    void sendTyping();

protected:
    void nextWalkUpdate();
    void updateWalkAnimation();
    void updateWalkOffset();
    void updateWalkingTile();
    void updateJump();
    void updateShield();
    void cancelWalkUpdate() { cancelEvent(m_walkUpdateEvent); }
    static void cancelEvent(std::weak_ptr<Event>& event);
    bool isDiagonalStep() const;
    CreaturePtr self() { return std::static_pointer_cast<Creature>(asLuaObject()); }
    void drawOutfitLayers(const Point& dest, int phase, const Color& color, bool intoFrameBuffer);
    Point bounceOffset(float scale) const;

    struct IconsData
    {
        struct Drawn
        {
            TexturePtr texture;
            Rect clip;
            uint16_t count{0};
        };
        std::vector<Drawn> drawn;
        std::vector<CreatureIcon> icons;
        CachedText countText;
    };
    IconsData& iconsData();

    struct StepCache
    {
        uint16_t speed{0};
        uint16_t groundSpeed{0};
        uint16_t duration{0};
        uint16_t walkUpdateInterval{0};
        uint16_t diagonalDuration{0};
    };

    bool m_walking{false};
    Point m_walkOffset;
    Vtr::Direction m_direction{Vtr::South};
    Timer m_walkTimer;
    std::vector<PaperdollPtr> m_paperdolls;
    UIWidgetPtr m_widgetInformation;
    TilePtr m_walkingTile;
    std::unique_ptr<IconsData> m_icons;
    TexturePtr m_skullTexture;
    TexturePtr m_shieldTexture;
    TexturePtr m_emblemTexture;
    TexturePtr m_typeTexture;
    TexturePtr m_iconTexture;
    TexturePtr m_typingIconTexture;
    // Pending events, held weakly: each holds the creature, and a dispatcher that drops an event unrun must
    // not leave the two holding each other. The walk update is scheduled, posted (camera following) or the
    // repeating static walk.
    std::weak_ptr<Event> m_walkUpdateEvent;
    std::weak_ptr<Event> m_walkFinishAnimEvent;
    std::weak_ptr<Event> m_disappearEvent;
    std::string m_name;
    CachedText m_nameCache;
    std::string m_nameShader;
    StepCache m_stepCache;
    Position m_lastStepToPosition;
    Position m_lastStepFromPosition;
    Position m_oldPosition;
    Timer m_walkAnimTimer;
    Outfit m_outfit;
    Light m_light;
    Color m_timedSquareColor{Color::white};
    Color m_staticSquareColor{Color::white};
    Color m_informationColor{Color::white};
    uint8_t m_bounceMinHeight{0};
    uint8_t m_bounceHeight{0};
    uint16_t m_bounceSpeed{0};
    Timer m_bounceTimer;
    Timer m_jumpTimer;
    float m_jumpOffsetX{0};
    float m_jumpOffsetY{0};
    float m_jumpHeight{0};
    float m_jumpDuration{0};
    uint32_t m_creatureId{0};
    uint32_t m_masterId{0};
    uint16_t m_formulaSpeed{0};
    uint16_t m_speed{0};
    uint16_t m_baseSpeed{0};
    uint16_t m_staticWalkingSpeed{0};
    uint8_t m_type{255};
    uint8_t m_healthPercent{101};
    uint8_t m_manaPercent{101};
    uint8_t m_skull{0};
    uint8_t m_icon{0};
    uint8_t m_shield{0};
    uint8_t m_emblem{0};
    uint8_t m_walkAnimationPhase{0};
    uint8_t m_walkedPixels{0};
    uint8_t m_exactSizeCache{0};
    uint8_t m_disableWalkAnimation{0};
    uint8_t m_mountShader{0};
    uint8_t m_vocation{0};
    uint8_t m_mountPattern{0};
    Vtr::Direction m_walkTurnDirection{Vtr::InvalidDirection};
    Vtr::Direction m_lastStepDirection{Vtr::InvalidDirection};
    bool m_shieldBlink{false};
    bool m_passable{false};
    bool m_allowAppearWalk{false};
    bool m_showTimedSquare{false};
    bool m_showStaticSquare{false};
    bool m_cameraFollowing{false};
    bool m_removed{true};
    bool m_drawOutfitColor{true};
    bool m_showShieldTexture{true};
    bool m_typing{false};
    StaticTextPtr m_text;

    // The server step's walk update that a state change runs (creature_walking.cpp): pixels, animation,
    // offset, walking tile, view refresh and the end of a finished step, without the hook or a next update.
    void advanceWalk();
};

class Player : public Creature
{
public:
    bool isPlayer() const override { return true; }
};

class Npc : public Creature
{
public:
    bool isNpc() const override { return true; }
};

class Monster : public Creature
{
public:
    bool isMonster() const override { return true; }
};

using PlayerPtr = std::shared_ptr<Player>;
using NpcPtr = std::shared_ptr<Npc>;
using MonsterPtr = std::shared_ptr<Monster>;

class DrawPool;
// Sets the program of the pool's next draw: the solid-colour program for any colour but white (a
// silhouette), else the shader when there is one. Draw preparation.
void useShaderOnce(DrawPool& pool, const Color& color, const PainterShaderProgramPtr& shader);
