// Typing into a long text edit: one byte typed at the end of a 10,000-byte wrapped multi-line edit (the text
// change, the displayed text, the index maps, the glyph positions and rectangles), measured against the
// font's calculateGlyphsPositions of the same text alone. The byte is removed again outside the measured
// time, so every iteration types into the same text. "time_vs_reference" is the typing's time over the
// reference's; the goal is at most 3.0. DejaVu Sans 14 px on Mesa's software renderer (headless).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/event_dispatcher.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/font_manager.h"
#include "graphics/graphics.h"
#include "lua/lua_interface.h"
#include "support/bench_graphics.h"
#include "support/bench_texts.h"
#include "ui/ui_manager.h"
#include "ui/ui_text_edit.h"

namespace {

constexpr size_t TextBytes = 10000;

BitmapFontPtr benchFont;

// Words of 2 to 9 letters separated by spaces, with a paragraph break now and then.
std::string longText()
{
    std::string text;
    for (int word = 0; text.size() < TextBytes; ++word) {
        text.append(2 + word % 8, static_cast<char>('a' + word % 26));
        text += word % 97 == 96 ? '\n' : ' ';
    }
    text.resize(TextBytes);
    return text;
}

UITextEditPtr makeEdit()
{
    auto edit = UITextEdit::create();
    edit->setRect(Rect(0, 0, 400, 300));
    edit->setMultiline(true);
    edit->setTextWrap(true);
    edit->setFont(benchFont->getName());
    edit->setText(longText());
    edit->setCursorPos(-1, true);
    return edit;
}

void BM_TypeIntoLongText(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const UITextEditPtr edit = makeEdit();
    // A wrapped text has more line breaks than the ones written into it.
    const auto breaks = std::count(edit->getDisplayedText().begin(), edit->getDisplayedText().end(), '\n');
    if (breaks <= static_cast<long>(TextBytes / 97) || edit->getTextTotalSize().height() <= 300) {
        state.SkipWithError("the edit did not wrap its text");
        return;
    }
    state.counters["lines"] = static_cast<double>(breaks + 1);
    std::vector<Point> positions;
    Size box;
    double measuredSeconds = 0;
    double referenceSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        edit->onKeyText("x");
        const auto middle = Clock::now();
        benchFont->calculateGlyphsPositions(edit->getDisplayedText(), Fw::AlignTopLeft, positions, &box);
        benchmark::DoNotOptimize(positions.data());
        const auto end = Clock::now();
        edit->removeCharacter(false);

        const double measured = std::chrono::duration<double>(middle - start).count();
        measuredSeconds += measured;
        referenceSeconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(measured);
    }
    if (referenceSeconds > 0 && measuredSeconds > 0) {
        state.counters["time_vs_reference"] = measuredSeconds / referenceSeconds;
        state.counters["speed_vs_reference"] = referenceSeconds / measuredSeconds;
    }
    edit->destroy();
}
BENCHMARK(BM_TypeIntoLongText)->UseManualTime();

void BM_ReferenceGlyphPositions(benchmark::State& state)
{
    const UITextEditPtr edit = makeEdit();
    const std::string text = edit->getDisplayedText() + "x";
    std::vector<Point> positions;
    Size box;
    for (auto _ : state) {
        benchFont->calculateGlyphsPositions(text, Fw::AlignTopLeft, positions, &box);
        benchmark::DoNotOptimize(positions.data());
    }
    edit->destroy();
}
BENCHMARK(BM_ReferenceGlyphPositions);

} // namespace

int main(int argc, char** argv)
{
    BenchGraphics graphics(Size(800, 600));
    if (!graphics.ok())
        return 1;
    bench::DejaVuFonts fonts;
    if (!fonts.ok())
        return 1;
    // Through the font manager, so the edit finds the font by its name.
    benchFont = g_fonts.getFont(g_fonts.loadTTF("DejaVuSans.ttf", 14));
    if (!benchFont) {
        std::fprintf(stderr, "DejaVuSans.ttf at 14 px did not load\n");
        return 1;
    }
    g_drawPool.init();
    g_lua.init();
    // The edit raises its events on its Lua object, so its classes must be known.
    g_lua.registerClass<UIWidget>();
    g_lua.registerClass<UITextEdit, UIWidget>();
    g_dispatcher.init(1);
    g_ui.init();

    const int status = runBenchmarks(argc, argv);
    g_ui.terminate();
    g_dispatcher.poll();
    g_lua.closeLuaState();
    benchFont.reset();
    g_drawPool.terminate();
    return status;
}
