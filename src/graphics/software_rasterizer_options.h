// Options the client needs from Mesa's software rasteriser (llvmpipe). They are environment variables that
// Mesa reads when an EGL display is made, so call this before the first display; a value the user set
// already is kept. Drivers other than llvmpipe ignore them. Any thread, before GL starts.
#pragma once

#include "core/size.h"

namespace software_rasterizer {

// Turns off llvmpipe's linear rasteriser: in Mesa 22.3 its rectangle path fills a solid-colour rectangle
// with a wrong colour (a stale or mangled red and green) whenever the colour uniform changes between draws.
// With a `screen` of some pixels (the size of the screen the window lives on) it also sets how many threads
// rasterise: rasterizerThreads of that size.
void applyOptions(Size screen = Size());

// llvmpipe starts one thread per core and wakes each of them for every scene, while the client's frames are
// mostly small parts of the window: one thread per full-HD screen's worth of pixels fills a whole frame
// at the frame cap and spends far less on waking. At least one, at most `cores`.
int rasterizerThreads(Size screen, unsigned cores);

} // namespace software_rasterizer
