// Options the client needs from Mesa's software rasteriser (llvmpipe). They are environment variables that
// Mesa reads when an EGL display is made, so call this before the first display; a value the user set
// already is kept. Drivers other than llvmpipe ignore them. Any thread, before GL starts.
#pragma once

namespace software_rasterizer {

// Turns off llvmpipe's linear rasteriser: in Mesa 22.3 its rectangle path fills a solid-colour rectangle
// with a wrong colour (a stale or mangled red and green) whenever the colour uniform changes between draws.
void applyOptions();

} // namespace software_rasterizer
