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
    const MarketData& getMarketData() const { return m_marketData; }
    const std::vector<NPCData>& getNpcSaleData() const { return m_npcSaleData; }
    const std::vector<uint32_t>& getSprites() const { return m_spritesIndex; }
    uint16_t getClassification() const { return m_classification; }
    const std::string& getName() const { return m_name; }
    const std::string& getDescription() const { return m_description; }
    uint32_t getSkillWheelGemQualityId() const { return m_skillWheelGemQualityId; }
    uint32_t getSkillWheelGemVocationId() const { return m_skillWheelGemVocationId; }
    uint32_t getCyclopediaType() const { return m_cyclopediaType; }
    uint32_t getProficiencyId() const { return m_proficiencyId; }
    uint32_t getWeaponType() const { return m_weaponType; }
    uint32_t getMinimumLevel() const { return m_minimumLevel; }
    uint32_t getImbueSlots() const { return m_imbueSlots; }
    const std::vector<uint32_t>& getRestrictVocation() const { return m_restrictVocation; }
    uint64_t getFlags() const { return m_flags; }
    float getOpacity() const { return m_opacity; }
    const std::string& getImage() const { return m_image; }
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

    bool hasFlag(int bit) const { return (m_flags >> bit) & 1; }
    void readAttributes(FileStream& fin);
    void readAttributePayload(ThingAttr attr, FileStream& fin);
    void readFrameGroups(FileStream& fin);
    // Gives every group the common (largest) size, padding smaller groups' frames with sprite id 0.
    void normalizeFrameGroups(const std::vector<FrameGroup>& groups);

    std::string m_name;
    std::string m_description;
    std::string m_image;
    MarketData m_marketData;
    std::vector<NPCData> m_npcSaleData;
    std::vector<uint32_t> m_restrictVocation;
    std::vector<uint32_t> m_spritesIndex;
    std::unique_ptr<Animator> m_animator;
    std::unique_ptr<Animator> m_idleAnimator;
    uint64_t m_flags{0};
    Size m_size;
    Point m_displacement;
    float m_opacity{1.0f};
    uint32_t m_cyclopediaType{0};
    uint32_t m_proficiencyId{0};
    uint32_t m_weaponType{0};
    uint32_t m_minimumLevel{0};
    uint32_t m_imbueSlots{0};
    uint32_t m_skillWheelGemQualityId{0};
    uint32_t m_skillWheelGemVocationId{0};
    uint16_t m_id{0};
    uint16_t m_groundSpeed{0};
    uint16_t m_maxTextLength{0};
    uint16_t m_classification{0};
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
