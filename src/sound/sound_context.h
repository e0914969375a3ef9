// Which context of the sound manager is current. OpenAL reuses source and buffer names in each new
// context, so a sound object made under one context must leave a later one alone: every context the manager
// makes current gets a new number, and objects keep the number current when they were made. Logic thread.
#pragma once

#include <cstdint>

namespace soundcontext {

// 0 while no context of the manager is current.
uint64_t current();
void setCurrent(uint64_t number);
// A number no context had before.
uint64_t next();

} // namespace soundcontext
