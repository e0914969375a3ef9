// DrawPoolManager (`g_drawPool`, scripts' `g_atlas`): owns the five draw pools and the two texture atlases,
// knows which pool each preparing thread fills (a thread-local type, none on a new thread), offers the
// drawing calls all drawing code uses, prepares one pool at a time (preDraw), and on the render thread
// replays every pool in type order, through a screen framebuffer and the screen shader when one is set.
// A pool with a framebuffer redraws a new frame only where its draws differ from the frame it holds, and a
// window that keeps its last frame is composed again only where a pool's image or draws changed: a
// framebuffer's damage where its image lands on the window, a pool without one where its draws differ.
//
// init, terminate, draw, drawObjects and the screen shader belong to the render thread; selection,
// preDraw and the drawing calls to preparing threads (each pool filled by one thread at a time). The
// manager itself has no lock: the pools hand frames over under their own spin locks.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "core/color.h"
#include "core/matrix.h"
#include "core/rect.h"
#include "core/size.h"
#include "graphics/draw_pool.h"

class DrawPoolManager
{
public:
    static constexpr size_t PoolCount = 5;

    // Makes the atlases (sizes from config.ini, capped by maxAtlasSize) and the pools; after Graphics::init.
    void init();
    // Drops the screen shader and framebuffer, then the pools; before Graphics::terminate.
    void terminate();
    bool isInitialized() const { return m_pools[0] != nullptr; }

    void select(DrawPoolType type) { t_currentType = type; }
    DrawPoolType getCurrentType() const { return t_currentType; }
    // The calling thread's pool; null when it selected none. Inline: every draw of a thing asks for it.
    DrawPool* getCurrentPool() const { return get(t_currentType); }
    DrawPool* get(DrawPoolType type) const { return type < DrawPoolType::LAST ? m_pools[static_cast<size_t>(type)].get() : nullptr; }
    bool isPreDrawing() const { return getCurrentType() != DrawPoolType::LAST; }
    bool hasCurrentPool() const { return getCurrentType() < DrawPoolType::LAST && isInitialized(); }
    bool shaderNeedFramebuffer() const;
    // Puts `pool` in the place of the pool of its type and hands back the one it replaces, so two screens
    // keep a pool each (tests and benchmarks; neither thread may be using either pool).
    void exchangePool(std::unique_ptr<DrawPool>& pool);

    // Fills and publishes one pool on the calling thread.
    void preDraw(DrawPoolType type, const std::function<void()>& draw, const std::function<void()>& beforeRelease,
                 const Rect& dest, const Rect& src, const Color& color = Color::alpha);
    void preDraw(DrawPoolType type, const std::function<void()>& draw)
    {
        preDraw(type, draw, nullptr, Rect(), Rect(), Color::alpha);
    }

    // Drawing calls on the current pool: rejected input draws nothing and restores the one-shot values, and
    // so does drawing with no pool selected.
    void addTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src, const Color& color = Color::white);
    void addFilledRect(const Rect& dest, const Color& color = Color::white);
    void addBoundingRect(const Rect& dest, const Color& color = Color::white, uint16_t innerWidth = 1);
    void addFilledTriangle(const Point& a, const Point& b, const Point& c, const Color& color = Color::white);
    void addTexturedCoordsBuffer(const TexturePtr& texture, const CoordsBufferPtr& coords, const Color& color = Color::white);

    // Render thread: one frame of every pool. `framesTaken` runs once every pool's new frame is taken, before
    // any is replayed: the preparing threads may start on the next frames from then on.
    void draw(const std::function<void()>& framesTaken = nullptr);
    // Render thread: true when draw() would paint what it painted last time: the same viewport, no screen
    // shader, no pool with a new frame, and nothing whose pixels may change without one (a framebuffer drawn
    // through hooks, a pool without a framebuffer whose draws say less than what they paint).
    bool isLastFrameCurrent() const;
    // The viewport size the last frame was drawn at; (-1, -1) before the first. Render thread.
    const Size& getFrameSize() const { return m_size; }
    // Render thread: replays one pool's published list. A pool with a framebuffer draws a new frame only where
    // it differs from the one its framebuffer holds (see FrameDamage), or wholly when that cannot be known.
    void drawObjects(DrawPool& pool);
    // Render thread: whether the window still holds the frame draw() put there last (a kept back buffer), so
    // the next draw() may put again only what changed. Off by default: every frame is drawn whole.
    void setWindowKeepsFrame(bool keeps) { m_windowKeepsFrame = keeps; }
    // Render thread: where the last draw() changed the window; full when it drew the whole window.
    const FrameDamage& getFrameDamage() const { return m_frameDamage; }

    // "map=<atlas stats or disabled> | fg=<...>".
    std::string getStats() const;

    // Render thread.
    void setScreenShader(const PainterShaderProgramPtr& shader) { m_screenShader = shader; }
    const PainterShaderProgramPtr& getScreenShader() const { return m_screenShader; }
    const FrameBufferPtr& getScreenFrameBuffer() const { return m_screenFrameBuffer; }
    // Where the last draw() changed the screen framebuffer when it composed it in parts; full otherwise.
    const FrameDamage& getScreenDamage() const { return m_screenDamage; }

    // Ghost mode: every pool's frames from the next one on are drawn at this opacity, clamped to 0..1 (1: off).
    // A change repaints every pool. Any thread; preDraw reads it for the frame it prepares.
    void setGhostOpacity(float opacity);
    float getGhostOpacity() const { return m_ghostOpacity.load(std::memory_order_relaxed); }

    // Render thread: every pool's atlas drops its region for that GL name.
    void removeTextureFromAtlases(GLuint glId, uint8_t layer);

private:
    // Render thread: takes the pool's published frame (or carries out its discard); true for a new frame.
    static bool takeFrame(DrawPool& pool);
    // Render thread: replays the pool's list; a framebuffer pool only a new frame.
    void replayFrame(DrawPool& pool, bool newFrame);
    // Render thread: the replayed list's geometry into the pool's vertex stream; with a partial damage only
    // that of the draws reaching it (by the records of the list), the others getting empty ranges.
    static void uploadFrame(DrawPool& pool, const FrameDamage* damage);
    // Render thread: the pool's damage from its new frame's records against those of the frame it holds.
    static void findDamage(DrawPool& pool);
    // Render thread: the damage of a frame drawn in parts is its areas; false (the frame asked for again
    // whole, nothing to draw) when they cannot go over the image the framebuffer holds.
    static bool takeDamageFromParts(DrawPool& pool);
    // Render thread: replays the list, or only the draws that reach `area` (whose records are the pool's).
    static void replayObjects(DrawPool& pool, const Rect* area);
    // Render thread, frames taken: true when the window can be composed again in parts: no framebuffer is
    // drawn through hooks and every pool without one has draws whose records tell all they paint.
    bool composesInParts() const;
    // Render thread: a pool without a framebuffer that took a new frame: its damage on the window, from its
    // new draws' records against those of the frame before.
    void findWindowDamage(DrawPool& pool) const;
    // Render thread: composes the bound target, which holds the composition whose key is `composedKey`, again
    // where the pools changed (see composesInParts); adds that to `damage` (full when the key differs).
    void composeInParts(const std::array<bool, PoolCount>& newFrames, uint64_t& composedKey, FrameDamage& damage);
    // Render thread: replays every pool and puts each framebuffer's image on the bound target, with hooks.
    void drawPoolsWhole(const std::array<bool, PoolCount>& newFrames);
    // Render thread: the pools into the screen framebuffer (in parts when `inParts`), then that through the
    // screen shader onto the window.
    void drawThroughScreenShader(const std::array<bool, PoolCount>& newFrames, bool inParts);
    // Render thread: what the window's composition depends on besides the pools' pixels and draws.
    uint64_t composeKey() const;
    // Render thread: true when the first layer put on the window is a framebuffer image that replaces all
    // of it, so nothing of the frame before shows through.
    bool isWindowCovered() const;
    // Render thread: every pool's image or draws on the window, in type order, within `area` (the whole
    // window when null); cleared to black first when asked.
    void composeLayers(const Rect* area, bool clearFirst);

    // Each thread fills its own pool.
    static inline thread_local DrawPoolType t_currentType = DrawPoolType::LAST;

    std::array<std::unique_ptr<DrawPool>, PoolCount> m_pools;
    Size m_size{-1, -1};
    Matrix3 m_projection;
    FrameBufferPtr m_screenFrameBuffer;
    PainterShaderProgramPtr m_screenShader;
    std::atomic<float> m_ghostOpacity{1.0f};
    bool m_windowKeepsFrame{false};
    uint64_t m_composedKey{0};
    FrameDamage m_frameDamage;
    // The screen framebuffer keeps its last composition as a window that keeps its frame does; 0: none.
    uint64_t m_screenComposedKey{0};
    FrameDamage m_screenDamage;
};

extern DrawPoolManager g_drawPool;
