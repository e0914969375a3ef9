// Checks of wire counts against the bytes left in a message, shared by the record parsers.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/exception.h"
#include "net/input_message.h"

// A wire count whose entries cannot all be in the message fails at once, before anything is read, so that
// nothing is sized or looped from a count the message cannot back. entrySize is an entry's smallest size.
inline void requireEntries(const InputMessage& msg, uint64_t count, uint64_t entrySize)
{
    if (count * entrySize > static_cast<uint64_t>(std::max(msg.getUnreadSize(), 0)))
        throw stdext::exception("InputMessage eof reached");
}
