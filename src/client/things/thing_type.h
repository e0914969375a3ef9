// What one thing id looks like and how it behaves: its size in tiles, its sprite ids laid out by layer,
// pattern and phase, a 64-bit word of behaviour flags, its payload values (ground speed, light, market
// data...) and its animators. Read from dat files (unserialize) or protobuf appearances
// (unserializeAppearance) and patched by VTML overrides (unserializeVtml); held by the thing type manager,
// and by shared pointer wherever things and scripts keep one, also after a reload. It draws itself from one
// atlas texture per animation phase, built on demand and released by the collector after a minute unused.
//
// Filled on the logic thread before the manager publishes it; afterwards the logic thread may change a few
// fields (setPathable, overrides) and any thread may read it. Textures are requested and drawn on the
// draw-preparation threads and built there or in one thread-pool task per type at a time; the collector
// releases them on the logic thread while no frame is being prepared.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "client/things/animator.h"
#include "client/things/thing_type_pool.h"
#include "client/things/thing_type_values.h"
#include "core/color.h"
#include "core/point.h"
#include "core/rect.h"
#include "core/size.h"
#include "core/clock.h"
#include "lua/lua_object.h"

class DrawPool;
class FileStream;
class Image;
class LightView;
class Texture;
class VTMLNode;
using TexturePtr = std::shared_ptr<Texture>;

namespace vantor::protobuf::appearances {
class Appearance;
class AppearanceFlags;
}

class ThingType : public LuaObject
{
public:
    // Defined out of line: a user-provided constructor spares make_shared a zero fill of the whole object
    // before the member initialisers run.
    ThingType();
    // A type whose sprite ids come from the loader's pool, as the type itself does.
    explicit ThingType(ThingTypePool& pool);

    // The sprite ids, in the type's pool when a load made it.
    using SpriteIdList = std::vector<uint32_t, ThingTypePoolAllocator<uint32_t>>;

    // What decides a dat entry's layout: the client version and four game features.
    struct DatFormat
    {
        uint16_t clientVersion = 0;
        bool spritesU32 = false;
        bool animationDescriptions = false;
        bool frameGroups = false;
        bool signedDisplacement = false;

        // The game's version and features now.
        static DatFormat current();
    };

    // Reads the dat entry of (id, category) at the stream's position, leaving the stream after it. The
    // layout follows the game's client version and features (or the format given). Throws
    // stdext::exception on corrupt data.
    void unserialize(uint16_t id, ThingCategory category, FileStream& fin);
    void unserialize(uint16_t id, ThingCategory category, FileStream& fin, const DatFormat& format);
    // Fills a new type from an appearance (with game feature 100, only its flags). Throws stdext::exception
    // for a type of more than 4096 sprites or a frame group with fewer sprite ids than its frames.
    void unserializeAppearance(uint16_t id, ThingCategory category,
                               const vantor::protobuf::appearances::Appearance& appearance);
    // What the appearances of one load share, read once for all of them.
    struct AppearanceLoad;
    void unserializeAppearance(uint16_t id, ThingCategory category,
                               const vantor::protobuf::appearances::Appearance& appearance, AppearanceLoad& load);
    // Sets the flag bits and values of the fields present in the message (also on dat types).
    void applyAppearanceFlags(const vantor::protobuf::appearances::AppearanceFlags& flags);
    // Applies one id node of a VTML override file ("opacity", "image", "full-ground"); throws VTMLException.
    void unserializeVtml(const VTMLNode& node);

    // The mask of the attribute's flag bit; 0 for an attribute without one.
    static uint64_t attrToFlag(ThingAttr attr);
    bool hasAttribute(ThingAttr attr) const { return (m_flags & attrToFlag(attr)) != 0; }
    // True clears the not-pathable flag, false sets it.
    void setPathable(bool pathable);

    bool isNull() const { return m_null; }
    uint16_t getId() const { return m_id; }
    ThingCategory getCategory() const { return m_category; }
    const Size& getSize() const { return m_size; }
    int getWidth() const { return m_size.width(); }
    int getHeight() const { return m_size.height(); }
    const Point& getDisplacement() const { return m_displacement; }
    int getDisplacementX() const { return m_displacement.x; }
    int getDisplacementY() const { return m_displacement.y; }
    int getRealSize() const { return m_realSize; }
    int getLayers() const { return m_layers; }
    int getNumPatternX() const { return m_numPatternX; }
    int getNumPatternY() const { return m_numPatternY; }
    int getNumPatternZ() const { return m_numPatternZ; }
    uint16_t getGroundSpeed() const { return m_groundSpeed; }
    uint16_t getMaxTextLength() const { return m_maxTextLength; }
    const Light& getLight() const { return m_light; }
    int getMinimapColor() const { return m_minimapColor; }
    int getLensHelp() const { return m_lensHelp; }
    int getElevation() const { return m_elevation; }
    int getClothSlot() const { return m_clothSlot; }
    PLAYER_ACTION getDefaultAction() const { return m_defaultAction; }
    const MarketData& getMarketData() const { return details().marketData; }
    const std::vector<NPCData>& getNpcSaleData() const { return details().npcSaleData; }
    const SpriteIdList& getSprites() const { return m_spritesIndex; }
    uint16_t getClassification() const { return details().classification; }
    const std::string& getName() const { return details().name; }
    const std::string& getDescription() const { return details().description; }
    uint32_t getSkillWheelGemQualityId() const { return details().skillWheelGemQualityId; }
    uint32_t getSkillWheelGemVocationId() const { return details().skillWheelGemVocationId; }
    uint32_t getCyclopediaType() const { return details().cyclopediaType; }
    uint32_t getProficiencyId() const { return details().proficiencyId; }
    uint32_t getWeaponType() const { return details().weaponType; }
    uint32_t getMinimumLevel() const { return details().minimumLevel; }
    uint32_t getImbueSlots() const { return details().imbueSlots; }
    const std::vector<uint32_t>& getRestrictVocation() const { return details().restrictVocation; }
    uint64_t getFlags() const { return m_flags; }
    float getOpacity() const { return m_opacity; }
    const std::string& getImage() const { return details().image; }
    int getOpaque() const { return m_opaque; }
    // True while a texture build for this type is queued or running.
    bool isLoadingTexture() const { return m_loadingTexture.load(); }

    // Frame group 1 (walking) and frame groups 0 and 2; null when the group is not animated.
    Animator* getAnimator() const { return m_animator.get(); }
    Animator* getIdleAnimator() const { return m_idleAnimator.get(); }
    // The walking animator's phase count when there is one, else the phases of all groups.
    int getAnimationPhases() const { return m_animator ? m_animator->getAnimationPhases() : m_animationPhases; }
    int getAnimatorPhaseCount() const;
    // Three coin ids answer fixed values; otherwise the mean buy price of the NPC trade records.
    int getMeanPrice() const;

    bool isGround() const { return hasFlag(0); }
    bool isGroundBorder() const { return hasFlag(1); }
    bool isOnBottom() const { return hasFlag(2); }
    bool isOnTop() const { return hasFlag(3); }
    bool isContainer() const { return hasFlag(4); }
    bool isStackable() const { return hasFlag(5); }
    bool isForceUse() const { return hasFlag(6); }
    bool isMultiUse() const { return hasFlag(7); }
    bool isWritable() const { return hasFlag(8); }
    bool isChargeable() const { return hasFlag(9); }
    bool isWritableOnce() const { return hasFlag(10); }
    bool isFluidContainer() const { return hasFlag(11); }
    bool isSplash() const { return hasFlag(12); }
    bool isNotWalkable() const { return hasFlag(13); }
    bool isNotMoveable() const { return hasFlag(14); }
    bool blockProjectile() const { return hasFlag(15); }
    bool isNotPathable() const { return hasFlag(16); }
    bool isPickupable() const { return hasFlag(17); }
    bool isHangable() const { return hasFlag(18); }
    bool isHookSouth() const { return hasFlag(19); }
    bool isHookEast() const { return hasFlag(20); }
    bool isRotateable() const { return hasFlag(21); }
    bool hasLight() const { return hasFlag(22); }
    bool isDontHide() const { return hasFlag(23); }
    bool isTranslucent() const { return hasFlag(24); }
    bool hasDisplacement() const { return hasFlag(25); }
    bool hasElevation() const { return hasFlag(26); }
    bool isLyingCorpse() const { return hasFlag(27); }
    bool isAnimateAlways() const { return hasFlag(28); }
    bool hasMiniMapColor() const { return hasFlag(29); }
    bool hasLensHelp() const { return hasFlag(30); }
    bool isFullGround() const { return hasFlag(31); }
    bool isIgnoreLook() const { return hasFlag(32); }
    bool isCloth() const { return hasFlag(33); }
    bool isMarketable() const { return hasFlag(34); }
    bool isUsable() const { return hasFlag(35); }
    bool isWrapable() const { return hasFlag(36); }
    bool isUnwrapable() const { return hasFlag(37); }
    bool hasWearOut() const { return hasFlag(38); }
    bool hasClockExpire() const { return hasFlag(39); }
    bool hasExpire() const { return hasFlag(40); }
    bool hasExpireStop() const { return hasFlag(41); }
    bool isPodium() const { return hasFlag(42); }
    bool isTopEffect() const { return hasFlag(43); }
    bool isAmmo() const { return hasFlag(47); }
    bool hasFloorChange() const { return hasFlag(48); }
    bool isDualWield() const { return hasFlag(49); }
    bool hasSkillWheelGem() const { return hasFlag(50); }

    // Where one frame lies in its phase's atlas, in atlas pixels.
    struct FrameRecord
    {
        // The smallest rectangle holding the cell's visible pixels; inverted when there is none.
        Rect opaqueBox{0, 0, 0, 0};
        Rect cell{0, 0, 0, 0};
        // The opaque box's top-left corner relative to the cell's.
        Point offset;
        // Where the opaque box's top-left corner goes relative to the draw point at scale 1: the offset less
        // the squares beyond the first and the displacement.
        Point drawOffset;
    };
    // The texture of one phase, restarting lastUse; empty while it is being built (then maybe by a thread-pool
    // task) and for a phase out of range. Draw-preparation threads. The reference stays valid until the
    // collector releases the textures, which it does only while no frame is being prepared: copy it to keep
    // the texture longer.
    const TexturePtr& getTexture(int animationPhase);
    // Builds one phase's atlas and texture unless it exists; gives up, storing nothing, when a sprite is not
    // ready (the next request tries again).
    void loadTexture(int animationPhase);
    // Draws one frame through the current draw pool, and its light into the light view when given.
    void draw(const Point& dest, int layer, int xPattern, int yPattern, int zPattern, int animationPhase,
              const Color& color, bool drawThings = true, LightView* lightView = nullptr);
    // The map pass's draw of layer 0 of a still phase into that pool at scale 1, opaque and without shader,
    // from a built texture: false, with nothing done, when draw() has to take it.
    bool drawPlainly(DrawPool& pool, const Point& dest, int xPattern, int yPattern, int zPattern, const Color& color);
    // What drawPlainly adds for those patterns, kept to be added again: the texture (the phase slot's, with
    // the address it was published at), the frame's box in it and the box's offset from dest.
    struct PlainDraw
    {
        const TexturePtr* texture{nullptr};
        const Texture* published{nullptr};
        Rect src;
        Point offset;
    };
    // drawPlainly without the draw: false when drawPlainly would refuse.
    bool resolvePlainly(const DrawPool& pool, int xPattern, int yPattern, int zPattern, PlainDraw& draw);
    // Whether a resolved draw still names the texture the type shows; if so the type counts as used at `now`,
    // as by a draw, so the collector keeps it.
    bool isPlainDrawCurrent(const PlainDraw& draw, int64_t now)
    {
        const TextureSlot* slot = readySlot(0);
        if (!slot || slot->published.load(std::memory_order_relaxed) != draw.published)
            return false;
        m_lastUseMillis.store(now, std::memory_order_relaxed);
        return true;
    }
    // The distance from a frame's opaque box to its cell's bottom-right corner; 0 until the texture exists.
    int getExactSize(int layer = 0, int xPattern = 0, int yPattern = 0, int zPattern = 0, int animationPhase = 0);
    // Phase 0's first frame from its opaque top to its bottom, cached once known.
    int getExactHeight();

    // The collector: whether a built texture exists, the time since the last request, and the release.
    bool hasTexture() const { return readySlot(0) != nullptr; }
    int64_t getIdleMillis() const { return g_clock.millis() - m_lastUseMillis.load(std::memory_order_relaxed); }
    void releaseTextures();
    // The frame records of a phase while its texture exists; empty otherwise.
    std::vector<FrameRecord> getFrameRecords(int animationPhase) const;

private:
    // The size, layers, patterns and phases of one frame group as read.
    struct FrameGroup;

    // One animation phase's atlas texture (empty until built, and again once released) and its frames. The
    // builder fills texture and frames, then publishes the texture's address; readers check only that
    // address, so a draw costs one plain load instead of an atomic shared-pointer copy. The slot's pointer
    // keeps the texture alive; the collector unpublishes it before dropping it, only while no frame is being
    // prepared and no build of this type runs.
    struct TextureSlot
    {
        TexturePtr texture;
        std::atomic<const Texture*> published{nullptr};
        std::vector<FrameRecord> frames;
        // The sprite size the frames' draw offsets were made with.
        int spriteSize{0};
    };
    // One slot per animation phase, made when a phase is first asked for: most types of a catalog are never
    // drawn. Indexing makes the slots (any thread; a thread that loses the race drops its own); iterating
    // and find see only slots already made.
    class TextureSlots
    {
    public:
        TextureSlots() = default;
        ~TextureSlots() { delete[] m_slots.load(std::memory_order_relaxed); }
        TextureSlots(const TextureSlots&) = delete;
        TextureSlots& operator=(const TextureSlots&) = delete;

        // Loading thread, while no other thread sees the type: a plain load and store, as an exchange would
        // wait for every store of the type's construction to reach memory.
        void reset(size_t count)
        {
            if (TextureSlot* slots = m_slots.load(std::memory_order_relaxed)) {
                m_slots.store(nullptr, std::memory_order_relaxed);
                delete[] slots;
            }
            m_count = static_cast<uint8_t>(count);
        }
        size_t size() const { return m_count; }
        bool empty() const { return m_count == 0; }
        TextureSlot& operator[](size_t phase) { return made()[phase]; }
        TextureSlot& front() { return made()[0]; }
        const TextureSlot* find(size_t phase) const
        {
            const TextureSlot* slots = m_slots.load(std::memory_order_acquire);
            return slots && phase < m_count ? slots + phase : nullptr;
        }
        TextureSlot* begin() { return m_slots.load(std::memory_order_acquire); }
        TextureSlot* end()
        {
            TextureSlot* slots = begin();
            return slots ? slots + m_count : nullptr;
        }

    private:
        TextureSlot* made();

        std::atomic<TextureSlot*> m_slots{nullptr};
        uint8_t m_count = 0;
    };
    // The published texture of a phase in range, or null.
    const TextureSlot* readySlot(int animationPhase) const
    {
        const TextureSlot* slot = m_textures.find(static_cast<size_t>(animationPhase));
        return slot && slot->published.load(std::memory_order_acquire) ? slot : nullptr;
    }

    // Values that most types lack (appearance data, market records, override images): kept apart so that a
    // catalog of many plain types stays small.
    struct Details
    {
        std::string name;
        std::string description;
        std::string image;
        MarketData marketData;
        std::vector<NPCData> npcSaleData;
        std::vector<uint32_t> restrictVocation;
        uint32_t cyclopediaType{0};
        uint32_t proficiencyId{0};
        uint32_t weaponType{0};
        uint32_t minimumLevel{0};
        uint32_t imbueSlots{0};
        uint32_t skillWheelGemQualityId{0};
        uint32_t skillWheelGemVocationId{0};
        uint16_t classification{0};
    };

    const Details& details() const;
    // Made on first use.
    Details& editDetails();

    bool hasFlag(int bit) const { return (m_flags >> bit) & 1; }
    void readAttributes(FileStream& fin, const DatFormat& format);
    void readAttributePayload(ThingAttr attr, FileStream& fin, const DatFormat& format);
    void readFrameGroups(FileStream& fin, const DatFormat& format);
    void readSpriteIds(FileStream& fin, size_t first, size_t end, bool spritesU32);
    // Gives every group the common (largest) size, padding smaller groups' frames with sprite id 0.
    void normalizeFrameGroups(const std::vector<FrameGroup>& groups);
    void setFlag(int bit) { m_flags |= uint64_t{1} << bit; }
    void applyMarketFlags(const vantor::protobuf::appearances::AppearanceFlags& flags);
    // Gives every appearance group the largest pattern and layer counts, repeating each group's last ones.
    void widenAppearanceGroups(std::span<const FrameGroup> groups);

    // One slot per animation phase.
    void resetTextures() { m_textures.reset(m_animationPhases); }
    // The atlas grid in tiles for the phase's frames; false, logged, when no atlas can hold them.
    bool findAtlasGrid(int frames, Size& grid) const;
    // draw for a frame of a built texture, any scale, shader or opacity.
    void drawFrame(const Point& dest, const TexturePtr& texture, const FrameRecord& record, const Color& color,
                   bool drawThings, LightView* lightView);
    // Copies the frame's sprites into the atlas; false when a sprite is not ready or cannot be had. The first
    // mask layer of a frame keeps its sprites (one per tile) in maskSprites for the other three.
    bool blitFrame(Image& atlas, int phase, int px, int py, int pz, int layer, const Point& cell, bool& transparent,
                   std::vector<std::shared_ptr<Image>>& maskSprites);

    // Ordered so that the small fields fill the tail padding of the two [[no_unique_address]] members: a
    // catalog holds tens of thousands of types.
    std::unique_ptr<Details> m_details;
    SpriteIdList m_spritesIndex;
    std::unique_ptr<Animator> m_animator;
    std::unique_ptr<Animator> m_idleAnimator;
    uint64_t m_flags{0};
    Size m_size;
    Point m_displacement;
    // The clock's millis at the last draw or texture request: the map and light passes draw the same type on
    // two threads at once.
    std::atomic<int64_t> m_lastUseMillis{g_clock.millis()};
    [[no_unique_address]] TextureSlots m_textures;
    // Set while a texture build for this type is queued or running.
    std::atomic<bool> m_loadingTexture{false};
    uint8_t m_animationPhases{0};
    uint8_t m_realSize{0};
    uint8_t m_numPatternX{0};
    uint8_t m_numPatternY{0};
    uint8_t m_numPatternZ{0};
    uint8_t m_layers{0};
    uint8_t m_minimapColor{0};
    uint8_t m_clothSlot{0};
    uint8_t m_lensHelp{0};
    uint8_t m_elevation{0};
    // 0 until computed.
    uint8_t m_exactHeight{0};
    // -1 unknown, 1 no transparent pixel in the first built texture, 0 otherwise.
    int8_t m_opaque{-1};
    bool m_null{true};
    ThingCategory m_category{ThingInvalidCategory};
    PLAYER_ACTION m_defaultAction{PLAYER_ACTION_NONE};
    Light m_light;
    float m_opacity{1.0f};
    uint16_t m_id{0};
    uint16_t m_groundSpeed{0};
    uint16_t m_maxTextLength{0};
};

using ThingTypePtr = std::shared_ptr<ThingType>;
using ThingTypeList = std::vector<ThingTypePtr>;
