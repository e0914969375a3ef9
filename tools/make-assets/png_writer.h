// A minimal PNG encoder (8-bit RGBA, no filtering) on zlib, for the sprites of cwm files.
#pragma once

#include <string>
#include <vector>

#include "sprite_rule.h"

// Rows from the top; pixels.size() must be width * height.
std::string encodePng(int width, int height, const std::vector<Rgba>& pixels);
