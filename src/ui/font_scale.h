// The range of a widget's font scale, the same whether a style or a script sets it: a text 64 times larger
// or smaller leaves any screen, and a box fitted to a scaled text stays inside int. Plain values; any thread.
#pragma once

inline constexpr double MinFontScale = 1.0 / 64;
inline constexpr double MaxFontScale = 64;

// The scale held to that range; NaN gives 1, the text as its font draws it.
float clampFontScale(double scale);
