// One received packet of a recorded session file: "< time hex"; blanks in the hex are only for the reader.
#pragma once

#include <string>

inline std::string recordLine(int millis, std::string hex)
{
    std::erase(hex, ' ');
    return "< " + std::to_string(millis) + " " + hex + "\n";
}
