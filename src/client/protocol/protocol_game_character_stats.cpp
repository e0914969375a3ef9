// The character window's offence, defence and miscellaneous pages, read by walking their field tables, and the
// one reader of their lists and of the inspections' description pairs.
#include <type_traits>

#include "client/protocol/protocol_game.h"
#include "client/protocol/wire_counts.h"
#include "client/world/cyclopedia_character_records.h"
#include "client/world/game.h"
#include "net/input_message.h"

namespace {

// A list's layout: the width of its count on the wire, an entry's smallest size, and how one entry is read
// (false drops the entry once read).
template<class Entry>
struct ListLayout;

template<>
struct ListLayout<ElementValue>
{
    using Count = uint8_t;
    // The entry is one element byte and a double; 6 counts five bytes for the double, the same
    // width the other double-carrying layouts below assume (e.g. 1 + 5 here, 1 + 5 + 5 for
    // SkillBonus).
    static constexpr uint64_t MinSize = 6;
    static bool read(InputMessage& msg, ElementValue& entry)
    {
        entry.element = msg.getU8();
        entry.value = msg.getDouble();
        return true;
    }
};

template<>
struct ListLayout<ResistanceEntry>
{
    using Count = uint8_t;
    // One byte is the floor because every entry that is not of the element kind is just its kind
    // byte.
    static constexpr uint64_t MinSize = 1;
    // Only this kind carries an element and a value; the others are a lone kind byte.
    static constexpr uint8_t ElementKind = 4;
    static bool read(InputMessage& msg, ResistanceEntry& entry)
    {
        // A kind other than ElementKind consumes only that byte and returns false, so readEntries
        // drops it and the list can come out shorter than its count.
        if (msg.getU8() != ElementKind)
            return false;
        entry.element = msg.getU8();
        entry.value = msg.getDouble();
        return true;
    }
};

template<>
struct ListLayout<AccuracyEntry>
{
    using Count = uint8_t;
    static constexpr uint64_t MinSize = 6;
    static bool read(InputMessage& msg, AccuracyEntry& entry)
    {
        entry.range = msg.getU8();
        entry.chance = msg.getDouble();
        return true;
    }
};

template<>
struct ListLayout<TargetValue>
{
    using Count = uint16_t;
    // An empty name still costs its two length bytes, plus five for the double: 7.
    static constexpr uint64_t MinSize = 7;
    static bool read(InputMessage& msg, TargetValue& entry)
    {
        entry.name = msg.getString();
        entry.value = msg.getDouble();
        return true;
    }
};

template<>
struct ListLayout<SkillBonus>
{
    using Count = uint8_t;
    // 11 is the id byte plus two doubles of five bytes each.
    static constexpr uint64_t MinSize = 11;
    static bool read(InputMessage& msg, SkillBonus& entry)
    {
        entry.skillId = msg.getU8();
        entry.valueA = msg.getDouble();
        entry.valueB = msg.getDouble();
        return true;
    }
};

template<>
struct ListLayout<TimedEntry>
{
    using Count = uint8_t;
    // 8 is exactly what read takes: u16 id, two skipped bytes and a u32 duration.
    static constexpr uint64_t MinSize = 8;
    static bool read(InputMessage& msg, TimedEntry& entry)
    {
        entry.id = msg.getU16();
        // These two bytes are consumed so the duration lines up; their values are not kept.
        msg.getU8();
        msg.getU8();
        entry.duration = msg.getU32();
        return true;
    }
};

template<>
struct ListLayout<AugmentEntry>
{
    using Count = uint8_t;
    static constexpr uint64_t MinSize = 8;
    static bool read(InputMessage& msg, AugmentEntry& entry)
    {
        entry.spellId = msg.getU16();
        entry.type = msg.getU8();
        entry.value = msg.getDouble();
        return true;
    }
};

// Description pairs have their count read by the caller.
template<>
struct ListLayout<DescriptionPair>
{
    // Two empty strings are two length prefixes, 4 bytes. No Count is given, so this layout cannot
    // go through readList, only readEntries.
    static constexpr uint64_t MinSize = 4;
    static bool read(InputMessage& msg, DescriptionPair& entry)
    {
        entry.first = msg.getString();
        entry.second = msg.getString();
        return true;
    }
};

template<class Entry>
void readEntries(InputMessage& msg, uint64_t count, std::vector<Entry>& entries)
{
    // The count is checked against the smallest entry size before anything is reserved, so a large
    // count is tested before it sizes the vector.
    requireEntries(msg, count, ListLayout<Entry>::MinSize);
    // Reserves on top of what the vector already holds, since entries are appended; for
    // resistances the reservation can exceed what is kept.
    entries.reserve(entries.size() + count);
    for (uint64_t i = 0; i < count; ++i) {
        Entry entry;
        if (ListLayout<Entry>::read(msg, entry))
            entries.push_back(std::move(entry));
    }
}

template<class Entry>
void readList(InputMessage& msg, std::vector<Entry>& entries)
{
    using Count = typename ListLayout<Entry>::Count;
    // Only a uint16_t Count reads two bytes; any other Count type is read as a single byte.
    const uint64_t count = std::is_same_v<Count, uint16_t> ? msg.getU16() : msg.getU8();
    readEntries(msg, count, entries);
}

// Walks the field table in order and reads each field straight off the wire into a fresh Record. A
// field skipped by version or feature consumes no bytes, so the table's order must match the wire
// order exactly.
template<class Record>
Record readStatsFields(InputMessage& msg, const std::vector<StatsField<Record>>& fields)
{
    Record record;
    const uint16_t version = g_game.getClientVersion();
    for (const StatsField<Record>& field : fields) {
        // A field newer than the client version is absent from the message, not zeroed on the
        // wire; the member keeps its default.
        if (version < field.fromVersion)
            continue;
        // NoFeature marks a field that depends on version alone; otherwise the feature must also
        // be enabled.
        if (field.feature != StatsField<Record>::NoFeature &&
            !g_game.getFeature(static_cast<Vtr::GameFeature>(field.feature)))
            continue;
        std::visit(
            [&](const auto& member) {
                using Member = std::decay_t<decltype(member)>;
                // Dropped markers consume a double or a u16 to keep the reader aligned but store
                // nothing.
                if constexpr (std::is_same_v<Member, DroppedDouble>)
                    msg.getDouble();
                else if constexpr (std::is_same_v<Member, DroppedU16>)
                    msg.getU16();
                else if constexpr (std::is_same_v<Member, double Record::*>)
                    record.*member = msg.getDouble();
                else if constexpr (std::is_same_v<Member, uint8_t Record::*>)
                    record.*member = msg.getU8();
                else if constexpr (std::is_same_v<Member, uint16_t Record::*>)
                    record.*member = msg.getU16();
                else if constexpr (std::is_same_v<Member, uint32_t Record::*>)
                    record.*member = msg.getU32();
                else if constexpr (std::is_same_v<Member, std::vector<uint16_t> Record::*>) {
                    // The one fixed-length list: its length follows the client version.
                    const size_t count = CyclopediaCharacterOffenceStats::PerfectShotValues(version);
                    // Values are appended, so the member grows by PerfectShotValues(version)
                    // entries on each read of a fresh record.
                    for (size_t i = 0; i < count; ++i)
                        (record.*member).push_back(msg.getU16());
                } else
                    readList(msg, record.*member);
            },
            field.member);
    }
    return record;
}

} // namespace

// The count byte was already read by the caller; pairs are appended to whatever the vector holds.
void ProtocolGame::getDescriptionPairs(const InputMessagePtr& msg, uint8_t count,
                                       std::vector<std::pair<std::string, std::string>>& pairs)
{
    readEntries(*msg, count, pairs);
}

void ProtocolGame::parseCyclopediaOffenceStats(const InputMessagePtr& msg)
{
    // The whole record is built from offenceStatsFields() before the game sees it; the defence and
    // misc parsers below follow the same path with their own tables.
    g_game.processCyclopediaCharacterOffenceStats(readStatsFields(*msg, offenceStatsFields()));
}

void ProtocolGame::parseCyclopediaDefenceStats(const InputMessagePtr& msg)
{
    g_game.processCyclopediaCharacterDefenceStats(readStatsFields(*msg, defenceStatsFields()));
}

void ProtocolGame::parseCyclopediaMiscStats(const InputMessagePtr& msg)
{
    g_game.processCyclopediaCharacterMiscStats(readStatsFields(*msg, miscStatsFields()));
}
