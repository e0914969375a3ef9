// The registry of paperdoll templates by id (`g_paperdolls`): scripts register them, the protocol and the
// scripts attach clones of them to creatures. Logic thread only.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "client/map/paperdoll.h"

class PaperdollManager
{
public:
    // A new template of that thing; null, logged, when the id is taken.
    PaperdollPtr registerPaperdoll(uint16_t id, uint16_t thingId);
    // The template itself (callers attach a clone), its creature thing type resolved on first use; null,
    // logged, for an unknown id or a thing id that names no creature thing type.
    PaperdollPtr getById(uint16_t id);
    void remove(uint16_t id) { m_paperdolls.erase(id); }
    void clear() { m_paperdolls.clear(); }

private:
    std::unordered_map<uint16_t, PaperdollPtr> m_paperdolls;
};

extern PaperdollManager g_paperdolls;
