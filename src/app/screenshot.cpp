#include "app/screenshot.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include <GLES3/gl3.h>

#include "app/thread_pool.h"
#include "core/event_dispatcher.h"
#include "core/logger.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/graphics.h"
#include "graphics/image.h"

namespace {

// Main thread only: filled by render-dispatcher tasks, emptied before the swap.
std::vector<std::string> pendingFiles;

void encodeAndSave(const Size& size, const std::shared_ptr<std::vector<uint8_t>>& pixels, const std::string& file)
{
    try {
        Image image(size, 4, pixels->data());
        // OpenGL's rows run bottom-up.
        image.flipVertically();
        image.setAlpha(255);
        image.savePNG(file);
    } catch (const std::exception& e) {
        g_logger.error("Can't do screenshot: {}", e.what());
    }
}

} // namespace

void requestWindowScreenshot(std::string file)
{
    if (file.empty())
        file = "screenshot.png";
    g_renderDispatcher.addEvent([file = std::move(file)]() mutable { pendingFiles.push_back(std::move(file)); });
}

void takePendingScreenshots()
{
    if (pendingFiles.empty())
        return;

    // The size the frame was drawn at: the viewport may have changed since, with a resize that the next
    // frame will show. Before any frame the viewport is all there is.
    Size frameSize = g_drawPool.getFrameSize();
    if (!frameSize.isValid())
        frameSize = g_graphics.getViewportSize();
    const int width = std::max(frameSize.width(), 0);
    const int height = std::max(frameSize.height(), 0);
    const Size size(width, height);
    for (std::string& file : pendingFiles) {
        auto pixels = std::make_shared<std::vector<uint8_t>>(size_t(width) * size_t(height) * 4, 0);
        if (!pixels->empty())
            glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels->data());
        if (g_threadPool)
            g_threadPool->detach([size, pixels, file = std::move(file)] { encodeAndSave(size, pixels, file); });
    }
    pendingFiles.clear();
}
