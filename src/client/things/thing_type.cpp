/*
 * Out-of-line parts of ThingType: a compile-time table from dat attribute numbers to flag bits,
 * the lazily made texture slot array, the optional details block, the pathable toggle, phase
 * counting, the mean price and the VTML overrides. hasAttribute goes through attrToFlag, which
 * looks the attribute up in that table.
 */
#include "client/things/thing_type.h"
#include "client/things/thing_type_manager.h"

#include "core/vtml_node.h"

#include <algorithm>
#include <array>

namespace {

constexpr int NoFlag = -1;
constexpr int NotPathableFlagBit = 16;
constexpr int FullGroundFlagBit = 31;

// The flag bit of each dat attribute number (after remapping).
constexpr std::array<int8_t, 256> makeAttrFlagBits()
{
    std::array<int8_t, 256> bits{};
    bits.fill(NoFlag);
    // Attributes 0 to 37 follow the bits in order, except that bit 9 (chargeable) sits between 8 and 9.
    for (int attr = 0; attr <= 8; ++attr)
        bits[attr] = static_cast<int8_t>(attr);
    for (int attr = 9; attr <= 36; ++attr)
        bits[attr] = static_cast<int8_t>(attr + 1);
    // Set after the loops, so these win over any loop entry with the same attribute number.
    bits[ThingAttrTopEffect] = 43;
    bits[ThingAttrWearOut] = 38;
    bits[ThingAttrClockExpire] = 39;
    bits[ThingAttrExpire] = 40;
    bits[ThingAttrExpireStop] = 41;
    bits[ThingAttrPodium] = 42;
    bits[ThingAttrDecoKit] = 45;
    bits[ThingAttrDefaultAction] = 44;
    bits[ThingAttrFloorChange] = 48;
    bits[ThingAttrChargeable] = 9;
    return bits;
}

// Built at compile time; attributes without an entry keep NoFlag.
constexpr std::array<int8_t, 256> AttrFlagBits = makeAttrFlagBits();

// Coins answer their face value instead of a trade price.
constexpr uint16_t GoldCoinId = 3031;
constexpr uint16_t PlatinumCoinId = 3035;
constexpr uint16_t CrystalCoinId = 3043;

} // namespace

ThingType::ThingType() = default;

ThingType::ThingType(ThingTypePool& pool) : m_spritesIndex(ThingTypePoolAllocator<uint32_t>(pool)) {}

ThingType::TextureSlot* ThingType::TextureSlots::made()
{
    // Once the array exists every caller returns it without allocating.
    TextureSlot* slots = m_slots.load(std::memory_order_acquire);
    if (slots)
        return slots;
    auto fresh = std::make_unique<TextureSlot[]>(m_count);
    // Only one array is ever installed: on success ownership moves into the atomic; on failure
    // slots holds the winner's array and fresh is freed on return.
    if (m_slots.compare_exchange_strong(slots, fresh.get(), std::memory_order_acq_rel, std::memory_order_acquire))
        return fresh.release();
    return slots;
}

const ThingType::Details& ThingType::details() const
{
    // Types without details share one empty block, so reads never allocate.
    static const Details none;
    return m_details ? *m_details : none;
}

ThingType::Details& ThingType::editDetails()
{
    if (!m_details)
        m_details = std::make_unique<Details>();
    return *m_details;
}

uint64_t ThingType::attrToFlag(ThingAttr attr)
{
    const int bit = AttrFlagBits[attr];
    // Example: attribute 10 maps to bit 11 and gives the mask 2048; NoFlag gives 0, so
    // hasAttribute answers false.
    return bit == NoFlag ? 0 : uint64_t{1} << bit;
}

void ThingType::setPathable(bool pathable)
{
    const uint64_t mask = uint64_t{1} << NotPathableFlagBit;
    const uint64_t flags = pathable ? m_flags & ~mask : m_flags | mask;
    // An unchanged flag returns early, so the manager hears only of real changes.
    if (flags == m_flags)
        return;
    m_flags = flags;
    // The tiles keep what their items' types say of them.
    g_things.onTypeSettingChange();
}

int ThingType::getAnimatorPhaseCount() const
{
    if (m_idleAnimator)
        return m_idleAnimator->getAnimationPhases();
    if (m_animator)
        return std::max(0, m_animationPhases - m_animator->getAnimationPhases());
    return 0;
}

int ThingType::getMeanPrice() const
{
    switch (m_id) {
        case GoldCoinId:
            return 1;
        case PlatinumCoinId:
            return 100;
        case CrystalCoinId:
            return 10000;
        default:
            break;
    }
    const std::vector<NPCData>& sales = details().npcSaleData;
    if (sales.empty())
        return 0;
    // Summed in 64 bits so that many large prices cannot overflow; the mean truncates: 10 and 15
    // give 12.
    int64_t sum = 0;
    for (const auto& data : sales)
        sum += data.buyPrice;
    return static_cast<int>(sum / static_cast<int64_t>(sales.size()));
}

void ThingType::unserializeVtml(const VTMLNode& node)
{
    // Tags other than the three below are ignored; children apply in order, so a later tag of the
    // same name wins.
    for (const auto& child : node.children()) {
        const std::string tag = child->tag();
        if (tag == "opacity") {
            m_opacity = child->valueAs<float>();
        } else if (tag == "image") {
            // Writing the image makes the details block for a type that had none.
            editDetails().image = child->valueAs<std::string>();
        } else if (tag == "full-ground") {
            // True clears the flag: the override marks grounds that are not full after all.
            const uint64_t mask = uint64_t{1} << FullGroundFlagBit;
            if (child->valueAs<bool>())
                m_flags &= ~mask;
            else
                m_flags |= mask;
        }
    }
}
