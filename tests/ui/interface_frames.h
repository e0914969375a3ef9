// Frames of a widget tree in the foreground-UI pool, byte for byte: one prepared as the UI manager does it
// (its painter redraws only where the widgets it was told of changed) against the same tree drawn whole by a
// fresh pool, which has no frame to keep. Needs a GL context with the draw pools made; tests only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <GLES3/gl3.h>

#include "core/size.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/frame_buffer.h"
#include "ui/interface_painter.h"
#include "ui/ui_widget.h"

namespace interfaceframes {

inline DrawPool& foreground() { return *g_drawPool.get(DrawPoolType::FOREGROUND); }

// Prepares the tree whole into the foreground-UI pool and replays it into the pool's framebuffer.
inline void drawWhole(UIWidget& root, const Size& surface)
{
    foreground().repaint();
    g_drawPool.preDraw(
        DrawPoolType::FOREGROUND, [&root] { root.draw(root.getRect(), DrawPoolType::FOREGROUND); }, nullptr,
        Rect(0, 0, surface.width(), surface.height()), Rect());
    ASSERT_TRUE(foreground().isReady());
    g_drawPool.drawObjects(foreground());
}

// Prepares the tree through `painter`, as the UI manager does, and replays what it published.
inline void paint(InterfacePainter& painter, UIWidget& root, const Size& surface)
{
    painter.paint(root, Rect(0, 0, surface.width(), surface.height()));
    if (foreground().isReady())
        g_drawPool.drawObjects(foreground());
}

// The foreground-UI pool's framebuffer, bottom row first.
inline std::vector<uint8_t> framePixels(const Size& surface)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(surface.width()) * surface.height() * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, foreground().getFrameBuffer()->getFramebufferId());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, surface.width(), surface.height(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, FrameBuffer::getCurrentId());
    return pixels;
}

// The tree drawn whole by a fresh pool; the pool in use keeps its frame and its repaint requests.
inline std::vector<uint8_t> wholeFramePixels(UIWidget& root, const Size& surface)
{
    std::unique_ptr<DrawPool> pool = DrawPool::create(DrawPoolType::FOREGROUND, nullptr);
    pool->resize(surface);
    g_drawPool.exchangePool(pool);
    drawWhole(root, surface);
    EXPECT_TRUE(foreground().getDamage().isFull());
    std::vector<uint8_t> pixels = framePixels(surface);
    g_drawPool.exchangePool(pool);
    return pixels;
}

// The first byte that differs, as "pixel x,y channel c: got instead of wanted" counted from the top-left;
// empty when the two are equal.
inline std::string firstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want,
                                   const Size& surface)
{
    if (got.size() != want.size())
        return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
    for (size_t at = 0; at < got.size(); ++at) {
        if (got[at] != want[at]) {
            const size_t pixel = at / 4;
            return "pixel " + std::to_string(pixel % surface.width()) + "," +
                std::to_string(surface.height() - 1 - static_cast<int>(pixel / surface.width())) + " channel " +
                std::to_string(at % 4) + ": " + std::to_string(got[at]) + " instead of " + std::to_string(want[at]);
        }
    }
    return {};
}

} // namespace interfaceframes
