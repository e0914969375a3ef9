// What one thing id looks like and how it behaves: its size in tiles, its sprite ids laid out by layer,
// pattern and phase, a 64-bit word of behaviour flags, its payload values (ground speed, light, market
// data...) and its animators. Read from dat files (unserialize) and patched by VTML overrides
// (unserializeVtml); held by the thing type manager, and by shared pointer wherever things and scripts
// keep one, also after a reload.
//
// Filled on the logic thread before the manager publishes it; afterwards the logic thread may change a few
// fields (setPathable, overrides) and any thread may read it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/things/animator.h"
#include "client/things/thing_type_values.h"
#include "core/point.h"
#include "core/size.h"
#include "lua/lua_object.h"

class FileStream;
class VTMLNode;

class ThingType : public LuaObject
{
public:
    // Defined out of line: a user-provided constructor spares make_shared a zero fill of the whole object
    // before the member initialisers run.
    ThingType();

    // Reads the dat entry of (id, category) at the stream's position, leaving the stream after it. The
    // layout follows the game's client version and features. Throws stdext::exception on corrupt data.
    void unserialize(uint16_t id, ThingCategory category, FileStream& fin);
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
    const std::vector<uint32_t>& getSprites() const { return m_spritesIndex; }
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

    // Frame group 1 (walking) and frame groups 0 and 2; null when the group is not animated.
    Animator* getAnimator() const { return m_animator.get(); }
    Animator* getIdleAnimator() const { return m_idleAnimator.get(); }
    // The walking animator's phase count when there is one, else the phases of all groups.
    int getAnimationPhases() const;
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

private:
    // The size, layers, patterns and phases of one frame group as read.
    struct FrameGroup;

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
    void readAttributes(FileStream& fin);
    void readAttributePayload(ThingAttr attr, FileStream& fin);
    void readFrameGroups(FileStream& fin);
    void readSpriteIds(FileStream& fin, size_t first, size_t end, bool spritesU32);
    // Gives every group the common (largest) size, padding smaller groups' frames with sprite id 0.
    void normalizeFrameGroups(const std::vector<FrameGroup>& groups);

    std::unique_ptr<Details> m_details;
    std::vector<uint32_t> m_spritesIndex;
    std::unique_ptr<Animator> m_animator;
    std::unique_ptr<Animator> m_idleAnimator;
    uint64_t m_flags{0};
    Size m_size;
    Point m_displacement;
    float m_opacity{1.0f};
    uint16_t m_id{0};
    uint16_t m_groundSpeed{0};
    uint16_t m_maxTextLength{0};
    Light m_light;
    ThingCategory m_category{ThingInvalidCategory};
    PLAYER_ACTION m_defaultAction{PLAYER_ACTION_NONE};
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
    // -1 unknown, 1 no transparent pixel in the first built texture, 0 otherwise.
    int8_t m_opaque{-1};
    bool m_null{true};
};

using ThingTypePtr = std::shared_ptr<ThingType>;
using ThingTypeList = std::vector<ThingTypePtr>;
