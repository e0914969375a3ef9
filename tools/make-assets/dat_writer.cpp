/*
 * Serializes a catalog into one version's dat bytes and computes what a reader should decode from
 * them. Attribute numbering differs by version: attributeOfByte maps a file byte to an attribute
 * number, and fileByteOf searches for the inverse. writeDat writes the signature and the four
 * category counts, then each type's attributes, ended by byte 255, and its frame groups.
 * expectedType reproduces the reader's derived view: flag bits, decoded values, and sprite lists
 * padded when frame groups differ in size.
 */
#include "dat_writer.h"

#include <algorithm>

#include "byte_writer.h"

namespace {

constexpr int EndOfAttributes = 255;

// How each version's dat numbers its attributes: the number a byte stands for.
int attributeOfByte(int byte, uint16_t version)
{
    // Versions are tested from newest down. From 1000, byte 16 is 253, 254 is 34, 35 is 251, and
    // other bytes above 16 move down one (byte 17 is 16); from 860 on, each byte is its own
    // attribute.
    if (version >= 1000) {
        if (byte == 16)
            return 253;
        if (byte == 254)
            return 34;
        if (byte == 35)
            return 251;
        return byte > 16 ? byte - 1 : byte;
    }
    if (version >= 860)
        return byte;
    // Versions 780 to 859 read byte 8 as 254 and also shift bytes above 16 down one.
    if (version >= 780) {
        if (byte == 8)
            return 254;
        return byte > 16 ? byte - 1 : byte;
    }
    if (version >= 755)
        return byte == 23 ? 252 : byte;
    if (version >= 740) {
        // For 740 to 754, bytes below 29 go through this table; it holds 21 twice, and fileByteOf
        // returns the lower byte, 16.
        static constexpr int Old[29] = {0,  2,  3,  4,  5,  7,  6,  8,   9,  10, 11, 12, 13, 14, 15,
                                        16, 21, 252, 30, 25, 24, 21, 28, 20, 26, 17, 18, 19, 27};
        return byte < 29 ? Old[byte] : byte;
    }
    return byte;
}

// The flag bit each attribute sets; -1 for none.
int flagBitOf(int attr)
{
    // Attributes 0 to 8 keep their number as their bit; 9 to 36 move up one, e.g. 21 sets bit 22,
    // which leaves bit 9 for 254. Attribute 38 and any unlisted number set no bit.
    if (attr >= 0 && attr <= 8)
        return attr;
    if (attr >= 9 && attr <= 36)
        return attr + 1;
    switch (attr) {
        case 37:
            return 43;
        case 39:
        case 40:
        case 41:
        case 42:
        case 43:
            return attr - 1;
        case 44:
            return 45;
        case 251:
            return 44;
        case 252:
            return 48;
        case 254:
            return 9;
        default:
            return -1;
    }
}

void writeAttributes(ByteWriter& out, const VersionProfile& profile, const TypeSpec& type)
{
    for (const AttributeSpec& attribute : type.attributes) {
        // Each attribute is written as the version's byte for it, then its values as 16-bit
        // numbers.
        out.u8(static_cast<uint32_t>(fileByteOf(attribute.attr, profile.version)));
        // Attribute 33 has its own layout: values 0 to 2, the text, then values 3 and 4, so it
        // needs five values.
        if (attribute.attr == 33) {
            out.u16(attribute.values[0]);
            out.u16(attribute.values[1]);
            out.u16(attribute.values[2]);
            out.str(attribute.text);
            out.u16(attribute.values[3]);
            out.u16(attribute.values[4]);
            continue;
        }
        for (const uint32_t value : attribute.values)
            out.u16(value);
    }
    // Byte 255 closes the list; fileByteOf never returns 255, because its search stops below it.
    out.u8(EndOfAttributes);
}

void writeGroups(ByteWriter& out, const VersionProfile& profile, const TypeSpec& type)
{
    // Only creatures under FeatureFrameGroups carry a group count and a type byte per group; other
    // types write their groups with no count.
    const bool frameGroups = type.category == 1 && profile.has(FeatureFrameGroups);
    if (frameGroups)
        out.u8(static_cast<uint32_t>(type.groups.size()));
    for (const GroupSpec& group : type.groups) {
        if (frameGroups)
            out.u8(group.type);
        out.u8(group.width);
        out.u8(group.height);
        // The exact-size byte exists only for groups larger than one tile.
        if (group.width > 1 || group.height > 1)
            out.u8(group.exactSize);
        out.u8(group.layers);
        out.u8(group.patternX);
        out.u8(group.patternY);
        if (profile.patternZ())
            out.u8(group.patternZ);
        out.u8(group.phases);
        if (group.animation) {
            // The async byte is 0 for async and 1 otherwise; then come the loop count, the start
            // byte and a minimum/maximum pair per duration, with no duration count.
            out.u8(group.animation->async ? 0 : 1);
            out.u32(static_cast<uint32_t>(group.animation->loopCount));
            out.u8(group.animation->startByte);
            for (const auto& [minimum, maximum] : group.animation->durations) {
                out.u32(minimum);
                out.u32(maximum);
            }
        }
        for (const uint32_t sprite : group.sprites) {
            // Sprite ids take 32 bits under FeatureSpritesU32, else 16.
            if (profile.has(FeatureSpritesU32))
                out.u32(sprite);
            else
                out.u16(sprite);
        }
    }
}

nlohmann::ordered_json expectedAnimation(const AnimationSpec& animation, int phases)
{
    nlohmann::ordered_json durations = nlohmann::ordered_json::array();
    int minDuration = 0;
    for (const auto& [minimum, maximum] : animation.durations) {
        // Durations keep only their low 16 bits, and minDuration is the smallest minimum, or 0
        // when there are no durations.
        const int min16 = static_cast<int>(minimum & 0xFFFF);
        durations.push_back({min16, static_cast<int>(maximum & 0xFFFF)});
        if (minDuration == 0 || minDuration > min16)
            minDuration = min16;
    }
    // The loop count's low byte and the start byte are read as signed 8-bit values, so 255 gives
    // -1.
    return {
        {"phaseCount", phases},
        {"async", animation.async},
        {"loopCount", static_cast<int8_t>(animation.loopCount & 0xFF)},
        {"startPhase", static_cast<int8_t>(animation.startByte)},
        {"durations", durations},
        {"minDuration", minDuration},
    };
}

} // namespace

int fileByteOf(int attr, uint16_t version)
{
    // Scans bytes 0 to 254 and returns the lowest one that maps to the attribute, or -1 when the
    // version has none.
    for (int byte = 0; byte < EndOfAttributes; ++byte) {
        if (attributeOfByte(byte, version) == attr)
            return byte;
    }
    return -1;
}

std::string writeDat(const VersionProfile& profile, const Catalog& catalog)
{
    ByteWriter out;
    out.u32(catalog.signature);
    // Four 16-bit counts, which the manifest labels as items, creatures, effects and missiles.
    for (const uint32_t count : catalog.counts)
        out.u16(count);
    for (const TypeSpec& type : catalog.types) {
        writeAttributes(out, profile, type);
        writeGroups(out, profile, type);
    }
    return out.data();
}

nlohmann::ordered_json expectedType(const VersionProfile& profile, const TypeSpec& type)
{
    uint64_t flags = 0;
    int groundSpeed = 0, maxTextLength = 0, elevation = 0, minimapColor = 0, lensHelp = 0, clothSlot = 0;
    int defaultAction = 0;
    int lightIntensity = 0, lightColor = 215, displacementX = 0, displacementY = 0;
    nlohmann::ordered_json market = {{"name", ""},    {"category", 0}, {"requiredLevel", 0},
                                     {"restrictVocation", 0}, {"showAs", 0}, {"tradeAs", 0}};
    nlohmann::ordered_json attributes = nlohmann::ordered_json::array();

    for (const AttributeSpec& attribute : type.attributes) {
        attributes.push_back(attribute.attr);
        const int bit = flagBitOf(attribute.attr);
        if (bit >= 0)
            flags |= uint64_t{1} << bit;
        const auto& v = attribute.values;
        switch (attribute.attr) {
            case 0:
                groundSpeed = static_cast<int>(v[0]);
                break;
            // Attributes 8 and 9 both carry the maximum text length; a later one overwrites an
            // earlier one.
            case 8:
            case 9:
                maxTextLength = static_cast<int>(v[0]);
                break;
            case 21:
                lightIntensity = static_cast<int>(v[0] & 0xFF);
                lightColor = static_cast<int>(v[1] & 0xFF);
                break;
            case 24:
                // Versions whose displacement has no values report 8, 8; with
                // FeatureSignedDisplacement the values are read as signed 16-bit numbers, so 65535
                // is -1.
                if (!profile.displacementValues()) {
                    displacementX = displacementY = 8;
                } else if (profile.has(FeatureSignedDisplacement)) {
                    displacementX = static_cast<int16_t>(v[0]);
                    displacementY = static_cast<int16_t>(v[1]);
                } else {
                    displacementX = static_cast<int>(v[0]);
                    displacementY = static_cast<int>(v[1]);
                }
                break;
            case 25:
                elevation = static_cast<int>(v[0] & 0xFF);
                break;
            case 28:
                minimapColor = static_cast<int>(v[0] & 0xFF);
                break;
            case 29:
                lensHelp = static_cast<int>(v[0] & 0xFF);
                break;
            case 32:
                clothSlot = static_cast<int>(v[0] & 0xFF);
                break;
            case 33:
                // The values map in written order: value 0 is the category's low byte, 1 is
                // tradeAs, 2 showAs, 3 restrictVocation and 4 requiredLevel.
                market = {{"name", attribute.text},          {"category", v[0] & 0xFF}, {"requiredLevel", v[4]},
                          {"restrictVocation", v[3]}, {"showAs", v[2]},          {"tradeAs", v[1]}};
                break;
            case 251:
                defaultAction = static_cast<int>(v[0] & 0xFF);
                break;
            default:
                break;
        }
    }

    // The type keeps the last group's layers and patterns, the largest exact size and all groups' phases.
    const GroupSpec& last = type.groups.back();
    int realSize = 0;
    int animationPhases = 0;
    int width = last.width;
    int height = last.height;
    std::vector<uint32_t> sprites;
    nlohmann::ordered_json animator = nullptr;
    nlohmann::ordered_json idleAnimator = nullptr;
    bool sizesDiffer = false;
    for (const GroupSpec& group : type.groups) {
        if (group.width > 1 || group.height > 1)
            realSize = std::max<int>(realSize, group.exactSize);
        // Phases add up over all groups modulo 256, e.g. groups of 3 and 4 phases give 7.
        animationPhases = (animationPhases + group.phases) & 0xFF;
        sprites.insert(sprites.end(), group.sprites.begin(), group.sprites.end());
        // Group type 1 gives the animator and type 0 the idle animator; a later group of the same
        // type replaces an earlier one.
        if (group.animation && group.type == 1)
            animator = expectedAnimation(*group.animation, group.phases);
        else if (group.animation && group.type == 0)
            idleAnimator = expectedAnimation(*group.animation, group.phases);
        sizesDiffer = sizesDiffer || group.width != type.groups.front().width ||
                      group.height != type.groups.front().height;
    }

    // Only when groups differ in size: width and height become the largest of all groups, and the
    // expected count uses the last group's layers and patterns with the summed phases. A mismatch
    // rebuilds the list.
    if (type.groups.size() >= 2 && sizesDiffer) {
        width = 0;
        height = 0;
        for (const GroupSpec& group : type.groups) {
            width = std::max<int>(width, group.width);
            height = std::max<int>(height, group.height);
        }
        const size_t expected = size_t{last.layers} * last.patternX * last.patternY * last.patternZ *
                                static_cast<size_t>(animationPhases) * width * height;
        if (expected != sprites.size()) {
            // Smaller groups keep each tile in place within the larger frame; missing tiles are empty.
            std::vector<uint32_t> padded;
            for (const GroupSpec& group : type.groups) {
                const size_t tiles = size_t{group.width} * group.height;
                // Each frame of a group becomes a full width x height block, row by row, with 0
                // outside the group: a 1 x 1 sprite s in a 2 x 2 frame gives s, 0, 0, 0.
                for (size_t frame = 0; frame < group.sprites.size() / tiles; ++frame) {
                    for (int y = 0; y < height; ++y) {
                        for (int x = 0; x < width; ++x) {
                            const bool inside = x < group.width && y < group.height;
                            padded.push_back(inside ? group.sprites[frame * tiles + y * group.width + x] : 0);
                        }
                    }
                }
            }
            sprites = std::move(padded);
        }
    }

    nlohmann::ordered_json flagBits = nlohmann::ordered_json::array();
    for (int bit = 0; bit < 64; ++bit) {
        if ((flags >> bit) & 1)
            flagBits.push_back(bit);
    }

    return {
        {"category", type.category},
        {"id", type.id},
        {"attributes", attributes},
        {"flagBits", flagBits},
        {"groundSpeed", groundSpeed},
        {"maxTextLength", maxTextLength},
        {"light", {{"intensity", lightIntensity}, {"color", lightColor}}},
        {"displacement", {{"x", displacementX}, {"y", displacementY}}},
        {"elevation", elevation},
        {"minimapColor", minimapColor},
        {"lensHelp", lensHelp},
        {"clothSlot", clothSlot},
        {"market", market},
        {"defaultAction", defaultAction},
        {"width", width},
        {"height", height},
        {"realSize", realSize},
        {"layers", last.layers},
        {"patternX", last.patternX},
        {"patternY", last.patternY},
        {"patternZ", last.patternZ},
        {"animationPhases", animationPhases},
        {"sprites", sprites},
        {"animator", animator},
        {"idleAnimator", idleAnimator},
    };
}
