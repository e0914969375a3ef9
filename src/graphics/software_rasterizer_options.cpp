#include "graphics/software_rasterizer_options.h"

#include <cstdlib>

namespace software_rasterizer {

void applyOptions() { setenv("LP_PERF", "no_rast_linear", 0); }

} // namespace software_rasterizer
