/*
 * Holds a font scale to [1/64, 64], with NaN giving 1.
 */
#include "ui/font_scale.h"

#include <algorithm>
#include <cmath>

float clampFontScale(double scale)
{
    if (std::isnan(scale))
        return 1.0f;
    return static_cast<float>(std::clamp(scale, MinFontScale, MaxFontScale));
}
