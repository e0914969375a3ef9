// How BitmapFont::wrapText breaks lines, and the colour-run list that texts carry beside their bytes.
// Plain values; any thread.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/color.h"

// Run k is in force from its start (a byte index into the text) up to the start of run k + 1.
using ColorRuns = std::vector<std::pair<int32_t, Color>>;

struct TextWrapOptions
{
    // 0 normal; 1 break between any two characters; 2 keep words whole (wraps like 0).
    int32_t wordBreak{0};
    // 0 normal; 1 break long words; 2 break anywhere.
    int32_t overflowWrap{1};
    // 0 none; 1 manual (soft hyphens only); 2 auto (also a "-" at every forced break inside a word).
    int32_t hyphens{1};
    bool handleNbsp{true};           // U+00A0 joins its neighbours
    bool handleSoftHyphen{true};     // U+00AD is a break opportunity and is dropped
    bool handleZeroWidthSpace{true}; // U+200B is a break opportunity and is dropped
    bool handleWordJoiner{true};     // U+2060 joins its neighbours
    bool keepCjkWords{false};        // false: CJK characters may break anywhere

    bool operator==(const TextWrapOptions&) const = default;
};
