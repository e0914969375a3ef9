// Window screenshots: a request names a PNG file ("screenshot.png" when empty); the render loop reads the
// finished frame back from OpenGL just before it swaps the buffers (after a swap the back buffer's content
// is undefined), and the worker pool flips, makes opaque, encodes and writes it through the resource
// manager's write directory. A failure is logged as "Can't do screenshot: " and the error text.
//
// Threads: requestWindowScreenshot from any thread (it posts to `g_renderDispatcher`);
// takePendingScreenshots on the main thread only, with the window's GL context current.
#pragma once

#include <string>

void requestWindowScreenshot(std::string file);

// Reads the current framebuffer at the size the last frame was drawn at (the viewport's size before the
// first frame) once per pending request and hands each read-back to the worker pool; nothing waits for the
// files. Call it right before the swap.
void takePendingScreenshots();
