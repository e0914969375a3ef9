/*
 * The name is normalised by dropping ASCII white space and lower-casing ASCII letters, then
 * compared with the fixed names.
 */
#include "ui/ui_alignment.h"

#include <string>

namespace Fw {

AlignmentFlag translateAlignment(std::string_view name)
{
    std::string key;
    key.reserve(name.size());
    for (const char c : name) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')
            continue;
        // "Top Left" and "TOPLEFT" both become "topleft". Bytes outside A to Z, non-ASCII ones
        // included, pass through unchanged.
        key.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
    }
    if (key == "topleft")
        return AlignTopLeft;
    if (key == "topright")
        return AlignTopRight;
    if (key == "bottomleft")
        return AlignBottomLeft;
    if (key == "bottomright")
        return AlignBottomRight;
    // A single side name maps to the flag that is centred on the other axis.
    if (key == "left")
        return AlignLeftCenter;
    if (key == "right")
        return AlignRightCenter;
    if (key == "top")
        return AlignTopCenter;
    if (key == "bottom")
        return AlignBottomCenter;
    if (key == "center")
        return AlignCenter;
    return AlignNone;
}

} // namespace Fw
