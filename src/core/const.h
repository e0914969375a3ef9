// Framework-wide enumerations (namespace Fw). Plain constants: any thread may use them.
#pragma once

#include <cstdint>

namespace Fw {

// Severity of a log message; the logger writes nothing below LogInfo.
enum LogLevel : uint8_t
{
    LogFine = 0,
    LogDebug = 1,
    LogInfo = 2,
    LogWarning = 3,
    LogError = 4,
    LogFatal = 5
};

// Placement of a rectangle inside another; single bits combine into the corner and centre forms.
enum AlignmentFlag : uint32_t
{
    AlignNone = 0,
    AlignLeft = 1,
    AlignRight = 2,
    AlignTop = 4,
    AlignBottom = 8,
    AlignHorizontalCenter = 16,
    AlignVerticalCenter = 32,
    AlignTopLeft = AlignTop | AlignLeft,
    AlignTopRight = AlignTop | AlignRight,
    AlignBottomLeft = AlignBottom | AlignLeft,
    AlignBottomRight = AlignBottom | AlignRight,
    AlignLeftCenter = AlignLeft | AlignVerticalCenter,
    AlignRightCenter = AlignRight | AlignVerticalCenter,
    AlignTopCenter = AlignTop | AlignHorizontalCenter,
    AlignBottomCenter = AlignBottom | AlignHorizontalCenter,
    AlignCenter = AlignVerticalCenter | AlignHorizontalCenter
};

} // namespace Fw
