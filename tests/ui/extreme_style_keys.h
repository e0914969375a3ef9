// Numbers at and past every end written in a style, as a script's style text may hold them: int's two ends,
// +-1e300, +-infinity and NaN in every number of a key's value, merged into the target's style through the
// style registry, each merge followed by a frame of the interface. A value the key cannot read is refused
// with a logged error; nothing here checks pixels: the merges and frames must run with no undefined
// behaviour, which the sanitizers of the asan preset report. Needs the screen and Lua state of a setter-rows
// test; tests only.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ui/extreme_setter_calls.h"
#include "ui/setter_rows.h"

namespace extremestyles {

// A style key: its name, how many numbers its value holds (an int or a float 1, a point or a size 2, a rect 4)
// and, for a layout's key, the type of the layout it sits under.
struct StyleKey
{
    const char* name;
    int numbers = 1;
    const char* layoutType = nullptr;
};

inline constexpr std::string_view Numbers[] = {"2147483647", "-2147483648", "1e300", "-1e300",
                                               "inf",        "-inf",        "nan"};

// A style named ExtremeStyle setting the key to the number in each of its places.
inline std::string styleText(const StyleKey& key, std::string_view number)
{
    std::string value;
    for (int place = 0; place < key.numbers; ++place) {
        if (place > 0)
            value += ' ';
        value += number;
    }
    std::string text = "ExtremeStyle < UIWidget\n";
    if (key.layoutType)
        text += std::string("  layout:\n    type: ") + key.layoutType + "\n    " + key.name + ": " + value + "\n";
    else
        text += std::string("  ") + key.name + ": " + value + "\n";
    return text;
}

// Each key on a fresh screen dressed as the dressing says, every number imported as a style and merged into
// the target's, a frame after each.
inline void mergeEach(const setterrows::Screen& screen, const extremesetters::Dressing& dressing,
                      const std::vector<StyleKey>& keys)
{
    for (const StyleKey& key : keys) {
        SCOPED_TRACE(std::string(key.name) + " on " + dressing.calledClass);
        InterfacePainter painter;
        setterrows::showScreen(screen, painter, {key.name, "", dressing.setup, dressing.screenTargetClass()});
        for (const std::string_view number : Numbers) {
            SCOPED_TRACE(number);
            setterrows::runLua("g_ui.loadUIFromString([==[" + styleText(key, number) +
                               "]==], nil) target:mergeStyle(g_ui.getStyle('ExtremeStyle'))");
            setterrows::settle(screen);
            setterrows::nextFrame(screen, painter);
        }
        setterrows::runLua("clearScreen()");
        setterrows::settle(screen);
    }
}

} // namespace extremestyles
