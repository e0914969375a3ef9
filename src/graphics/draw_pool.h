// DrawPool: the drawing of one layer of the screen, recorded as a list of draw objects on the thread that
// prepares the layer and handed to the render thread, which replays it. Draws with equal state are
// coalesced into one coordinate buffer; five draw-order lists are merged in order when a frame is
// published. Pools with a framebuffer of their own (map, foreground UI) hash every draw and publish only a
// changed frame (or after their refresh delay); otherwise their framebuffer keeps its last image.
//
// Owned by the DrawPoolManager (`g_drawPool`). Recording and the frame calls (resetState, flush, release,
// repaint, canRepaint) belong to the one thread preparing the pool at a time; the render thread runs
// resize, the replay (DrawPoolManager::drawObjects) and PoolState::execute. The two meet only through the
// building list under the pool's spin lock, the ready flag and the force-publish flag, which are atomic.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <GLES3/gl3.h>
#include <absl/container/flat_hash_map.h>

#include "core/color.h"
#include "core/matrix.h"
#include "core/point.h"
#include "core/rect.h"
#include "core/size.h"
#include "graphics/composition_mode.h"
#include "graphics/coords_buffer.h"
#include "graphics/draw_pool_type.h"
#include "graphics/frame_buffer.h"
#include "graphics/frame_damage.h"
#include "graphics/painter_shader_program.h"
#include "graphics/texture.h"
#include "graphics/texture_atlas.h"
#include "graphics/vertex_stream.h"


// The index of the list that receives new draw objects; lists are replayed in ascending order.
enum DrawOrder : uint8_t
{
    FirstDrawOrder = 0,
    SecondDrawOrder = 1,
    ThirdDrawOrder = 2,
    FourthDrawOrder = 3,
    FifthDrawOrder = 4,
    DrawOrderCount = 5,
};

class DrawPool;

class DrawPool
{
public:
    // One draw state, copied into every draw object.
    struct PoolState
    {
        Matrix3 transformMatrix;
        float opacity{1.0f};
        CompositionMode compositionMode{CompositionMode::Normal};
        GLenum blendEquation{GL_FUNC_ADD};
        Rect clipRect;                        // invalid: no clipping
        PainterShaderProgramPtr shaderProgram; // null: the painter's built-in program
        std::function<void()> action;         // run before every draw made with this state (render thread)
        Color color{Color::white};
        TexturePtr texture; // set only when replay has to upload it or place it in an atlas
        GLuint textureId{0};
        uint16_t textureMatrixId{0};
        // The texture is drawn from itself (not an atlas page) and has no texel below full alpha.
        bool opaqueTexture{false};
        uint64_t hash{0};

        // Applies the state to the painter (render thread).
        void execute(DrawPool* pool) const;
    };

    struct DrawObject
    {
        std::function<void()> action; // when set, replay only calls it
        CoordsBufferPtr coords;
        PoolState state;
        // The action only prepares how the pool's framebuffer is put on screen: it draws nothing into it.
        bool preparesFrameBuffer{false};
        // A known action (hash not 0): what it does depends on the hash alone and touches only the pixels
        // in `actionBounds` (none when null: it sets state for the draws after it). Unknown actions make the
        // pool's frames redrawn whole.
        uint64_t actionHash{0};
        Rect actionBounds{};
    };

    struct DrawMethod
    {
        enum Type : uint8_t
        {
            Rectangle,
            Triangle,
            BoundingRect,
        };
        Type type{Rectangle};
        Rect dest;
        Rect src;
        Point a, b, c;
        uint16_t innerWidth{0};
    };

    // Bits of the one-shot flags.
    enum OnlyOnce : uint32_t
    {
        OnlyOnceOpacity = 1,
        OnlyOnceClipRect = 2,
        OnlyOnceShaderProgram = 4,
        OnlyOnceCompositionMode = 8,
    };

    enum FrameBufferFlip : uint8_t
    {
        NoFlip = 0,
        MirrorHorizontally = 1,
        UpsideDown = 2,
    };

    // One state per open temporary framebuffer plus the outermost one.
    static constexpr size_t StateStackSize = 10;
    // A pool with a script shader republishes at least this often, so the shader's time moves.
    static constexpr uint16_t ShaderRefreshDelay = 50;
    static constexpr uint16_t ForegroundRefreshDelay = 100;
    static constexpr uint16_t GroupedRefreshDelay = 2;
    // How far a repaint moves the refresh timer back.
    static constexpr int64_t RepaintTimerSetBackMillis = 1000;

    // A pool of that type with its framebuffer (types 0 and 4) and atlas; needs GL for the framebuffers.
    static std::unique_ptr<DrawPool> create(DrawPoolType type, TextureAtlasPtr atlas);
    ~DrawPool();
    DrawPool(const DrawPool&) = delete;
    DrawPool& operator=(const DrawPool&) = delete;

    // State of the current draw; the "only once" ones hold until the next draw.
    void setOpacity(float opacity, bool onlyOnce = false);
    void setClipRect(const Rect& clipRect, bool onlyOnce = false);
    void setCompositionMode(CompositionMode mode, bool onlyOnce = false);
    void setShaderProgram(const PainterShaderProgramPtr& program, bool onlyOnce = false,
                          std::function<void()> action = nullptr);
    void setDrawOrder(uint8_t order)
    {
        const uint8_t valid = order < DrawOrderCount ? order : static_cast<uint8_t>(FirstDrawOrder);
        if (valid != m_currentDrawOrder)
            m_appendTarget = nullptr;
        m_currentDrawOrder = valid;
    }
    uint8_t getDrawOrder() const { return m_currentDrawOrder; }
    void pushTransformMatrix();
    void popTransformMatrix();
    void translate(float x, float y);
    void rotate(float x, float y, float angle);
    void scale(float factor);
    // Restores the values the "only once" setters replaced.
    void resetOnlyOnce()
    {
        if (m_onlyOnceFlags != 0)
            restoreOnlyOnce();
    }

    void add(const Color& color, const TexturePtr& texture, const DrawMethod& method,
             const CoordsBufferPtr& coordsBuffer = nullptr)
    {
        if (!appendToLastDraw(color, texture, method, coordsBuffer))
            addDraw(color, texture, method, coordsBuffer);
    }
    // A draw of up to maxQuads textured rectangles that the caller writes in place, where `add` with a coords
    // buffer copies them from one: `write(vertices, textureCoords)` gets room for maxQuads rectangles at the
    // end of both arrays of the buffer the draw joins, writes the first ones as VertexArray::addRect lays them
    // out, and returns how many it wrote. It must not touch the pool. The same draw as `add` with a buffer
    // holding those rectangles; none written leaves no draw object of its own.
    template <typename Writer>
    void addQuads(const Color& color, const TexturePtr& texture, size_t maxQuads, Writer&& write)
    {
        const QuadRoom room = reserveQuads(color, texture, maxQuads);
        commitQuads(room, room.target ? static_cast<size_t>(write(room.vertices, room.textureCoords)) : 0);
    }
    void addAction(std::function<void()> action, uint64_t hash = 0);
    // An action whose effect `hash` (not 0) tells and that draws only within `bounds` (a null rectangle: it
    // draws nothing and sets state for the draws after it), so the frame can still be redrawn in parts.
    void addKnownAction(std::function<void()> action, uint64_t hash, const Rect& bounds);
    // What is drawn between the two goes into a temporary framebuffer, whose image release draws into dest.
    void bindFrameBuffer(const Size& size, const Color& color = Color::white);
    void releaseFrameBuffer(const Rect& dest, uint8_t flip = NoFlip);

    // Frame cycle (preparing thread): start, optional flushes between parts, publish or drop.
    void resetState();
    void flush();
    void release();
    bool canRepaint() const;
    // canRepaint for a pool prepared on demand (the foreground UI): a repaint was asked for, or the last
    // frame drew something that changes with time and the refresh delay has passed. An unchanging screen
    // is not prepared again.
    bool wantsPreparing() const;
    // Drawing code whose output changes with time without a repaint (a blinking cursor, a thing's
    // animation) marks the frame it draws, so the refresh delay keeps preparing the pool (preparing thread).
    void markTimedFrame()
    {
        m_timedFrame = true;
        ++m_timeDrivenDraws;
    }
    // Drawing code whose output changes with time while something else keeps the pool repainting (moving
    // particles) tells so here; the count of both kinds tells a drawer which of its parts change by themselves.
    void noteTimeDrivenDraw() { ++m_timeDrivenDraws; }
    uint64_t getTimeDrivenDraws() const { return m_timeDrivenDraws; }
    // The next frame is prepared and published even when it looks like the last one, and drawn whole: its
    // preparer may not redraw only parts of it (any thread).
    void repaint();
    // The next frame is prepared and published even when it looks like the last one; its preparer knows
    // what changed and may redraw only those parts (any thread).
    void repaintParts();
    // Preparing thread: whether a repaint asked for a whole frame since the last call.
    bool takeWholeRepaint() { return m_wholeRepaint.exchange(false, std::memory_order_acq_rel); }
    // Preparing thread: how many frames the pool published; a preparer drawing only parts of a frame over
    // the one before checks that no one else published in between.
    uint64_t getPublishCount() const { return m_publishCount; }

    // The area the draws recorded since the last exchange may touch, in the coordinates of the pool's
    // target with clipping and transform applied (FOREGROUND pool only; empty for other pools). Draws
    // into a temporary framebuffer and unknown actions make it UnboundedArea. Preparing thread.
    static const Rect UnboundedArea;
    Rect exchangePaintedArea(const Rect& area) { return std::exchange(m_paintedArea, area); }
    void addPaintedArea(const Rect& area)
    {
        if (area.isValid())
            m_paintedArea = m_paintedArea.isValid() ? m_paintedArea.united(area) : area;
    }
    // The frame being prepared redraws only these areas of the one before, which the pool's framebuffer
    // keeps: its draws are those that may touch them (preparing thread, before release).
    void setFrameParts(const std::vector<Rect>& areas);
    // Drops what was recorded since resetState, keeping the frame's repaint flags, to record it again.
    void discardRecording();
    // Render thread: creates the framebuffer when missing and gives it that size.
    void resize(const Size& size);
    // The pool shows nothing until its next published frame: the frame waiting for the render thread and the
    // one it replays are dropped, and a framebuffer's image is no longer composed (any thread; for a pool
    // whose last user is gone).
    void discardFrames();

    DrawPoolType getType() const { return m_type; }
    bool isEnabled() const { return m_enabled; }
    // A disabled pool is neither prepared nor replayed (any thread).
    void setEnabled(bool enabled) { m_enabled = enabled; }
    // The spin lock of the hand-over, for data a pool's user shares with its replay.
    void lock();
    void unlock() { m_lock.store(0, std::memory_order_release); }
    bool isReady() const { return m_ready.load(std::memory_order_acquire); }
    bool hasFrameBuffer() const { return m_framebuffer != nullptr; }
    const FrameBufferPtr& getFrameBuffer() const { return m_framebuffer; }
    const TextureAtlasPtr& getAtlas() const { return m_atlas; }
    const PoolState& getCurrentState() const { return m_states[m_currentStateIndex]; }
    float getScaleFactor() const { return m_scaleFactor; }
    void setScaleFactor(float factor) { m_scaleFactor = factor; }
    // Every draw joins the buffer of a like draw, wherever it was recorded (very large map views).
    void setAlwaysGroupDrawings(bool always) { m_alwaysGroupDrawings = always; }
    bool isAlwaysGroupDrawings() const { return m_alwaysGroupDrawings; }
    void setBeforeDraw(std::function<void()> hook) { m_beforeDraw = std::move(hook); }
    void setAfterDraw(std::function<void()> hook) { m_afterDraw = std::move(hook); }
    uint16_t getRefreshDelay() const { return m_refreshDelay; }

    // What the recording holds (tests and statistics; preparing thread).
    const std::vector<DrawObject>& getObjects(uint8_t order) const { return m_objects[order]; }
    const std::vector<DrawObject>& getFlushedObjects() const { return m_flushedObjects; }
    uint64_t getFrameHash() const { return m_currentFrameHash; }
    // The replayed list (render thread).
    const std::vector<DrawObject>& getDrawingObjects() const { return m_drawingObjects; }
    // What the last replay changed in the pool's framebuffer (render thread); empty when it drew nothing.
    const FrameDamage& getDamage() const { return m_damage; }
    // Folds a value into the frame hash; false (nothing folded) when it equals the value folded just before.
    // Preparing thread.
    bool updateHash(uint64_t value);

private:
    friend class DrawPoolManager;

    explicit DrawPool(DrawPoolType type);

    // Extends the painted area by the pixels a draw within these corners may reach under the current state.
    void notePaintedCorners(float left, float top, float right, float bottom);
    void notePaintedRect(const Rect& dest)
    {
        if (m_tracksPaintedArea)
            notePaintedCorners(static_cast<float>(dest.left()), static_cast<float>(dest.top()),
                               static_cast<float>(dest.right()) + 1.0f, static_cast<float>(dest.bottom()) + 1.0f);
    }
    void notePaintedVertices(const VertexArray& vertices, size_t firstFloat);
    void notePaintedUnbounded()
    {
        if (m_tracksPaintedArea)
            m_paintedArea = UnboundedArea;
    }
    // The recording state resetState and discardRecording both start from.
    void clearRecording();

    // srcOffset: where the method's src lies in the atlas page the texture is drawn from.
    bool updateDrawHash(const DrawMethod& method, const Point& srcOffset, const Texture* texture, const Color& color,
                        bool force);
    // The common case of add, inline: a textured rectangle that joins the buffer the draw before went to,
    // because nothing that goes into its hash changed since. False, with nothing done, otherwise.
    bool appendToLastDraw(const Color& color, const TexturePtr& texture, const DrawMethod& method,
                          const CoordsBufferPtr& coordsBuffer)
    {
        if (!m_appendTarget || m_stateHashDirty || coordsBuffer || texture.get() != m_appendSource ||
            method.type != DrawMethod::Rectangle || !method.src.isValid() || color.rgba() != m_lastDraw.colorRgba)
            return false;
        // Looked up on every draw: the render thread may release the region or give it to another texture.
        // The same region means the same page texture, whose hash never changes.
        const AtlasRegion* region = m_atlasIndex >= 0 ? texture->getAtlasRegion(m_atlasIndex) : nullptr;
        if (region != m_appendRegion || (!region && texture->getHash() != m_lastDraw.textureHash))
            return false;
        m_appendTarget->vertices().addRect(method.dest);
        m_appendTarget->textureCoords().addRect(method.src, region ? Point(region->x, region->y) : Point());
        notePaintedRect(method.dest);
        resetOnlyOnce();
        return true;
    }
    void addDraw(const Color& color, const TexturePtr& texture, const DrawMethod& method,
                 const CoordsBufferPtr& coordsBuffer);
    // Hashes the draw and finds or makes the buffer it joins; null, with nothing done, when the draw is dropped.
    // hasCoordsBuffer: drawn from a coords buffer (or quads written in place); hasCoords: that holds any.
    // created: a new draw object was made for it.
    CoordsBuffer* drawTarget(const Color& color, const TexturePtr& texture, const DrawMethod& method,
                             bool hasCoordsBuffer, bool hasCoords, Point& srcOffset, bool& created);
    // Room for addQuads; a null target when the draw is dropped.
    struct QuadRoom
    {
        CoordsBuffer* target{nullptr};
        float* vertices{nullptr};
        float* textureCoords{nullptr};
        size_t vertexStart{0};
        size_t textureStart{0};
        bool created{false};
    };
    QuadRoom reserveQuads(const Color& color, const TexturePtr& texture, size_t quads);
    // Keeps the first `written` rectangles of the room and ends the draw.
    void commitQuads(const QuadRoom& room, size_t written);
    void restoreOnlyOnce();
    // The hash of the current state without the draw's colour and texture.
    uint64_t stateHash() const;
    CoordsBufferPtr getCoordsBuffer();
    FrameBufferPtr getTemporaryFrameBuffer(uint8_t level);
    std::vector<DrawObject>& actionList();
    bool refreshDue() const;
    // Appends `objects` to `target`, merging the junction when both ends share a state; empties `objects`.
    static void appendObjects(std::vector<DrawObject>& target, std::vector<DrawObject>& objects);
    // Render thread: takes a published frame; false when there is none. Binds nothing.
    bool takeFrame();
    // Under the lock: moves the objects to the discarded ones, which the preparing thread destroys.
    void keepForDestruction(std::vector<DrawObject>& objects);
    // Render thread: carries out a discardFrames asked for since the last call, unless a newer frame came.
    void takeDiscard();
    // Whether the framebuffer holds a frame's image to compose (render thread).
    bool hasImage() const { return m_hasImage; }

    std::atomic<bool> m_enabled{true};
    bool m_alwaysGroupDrawings{false};
    int8_t m_framebufferLevel{-1};
    uint16_t m_refreshDelay{0};
    uint16_t m_shaderRefreshDelay{0};
    uint32_t m_onlyOnceFlags{0};
    uint64_t m_temporaryFramebufferCount{0};
    // Temporary framebuffers asked for beyond the state stack: refused, their releases skipped.
    uint32_t m_refusedFrameBuffers{0};

    struct SavedOnlyOnce
    {
        float opacity{1.0f};
        GLenum blendEquation{GL_FUNC_ADD};
        CompositionMode compositionMode{CompositionMode::Normal};
        Rect clipRect;
        PainterShaderProgramPtr shaderProgram;
        std::function<void()> action;
    } m_saved;

    std::array<PoolState, StateStackSize> m_states;
    uint8_t m_currentStateIndex{0};
    DrawPoolType m_type{DrawPoolType::LAST};
    uint8_t m_currentDrawOrder{FirstDrawOrder};
    std::atomic<int64_t> m_lastPublishMillis{0};
    uint64_t m_previousFrameHash{0};
    uint64_t m_currentFrameHash{0};
    uint64_t m_lastFoldedHash{0};
    // stateHash() as of the last draw; every change of the current state marks it stale.
    uint64_t m_stateHash{0};
    bool m_stateHashDirty{true};
    // What the current state's hash was last made of, besides the state.
    struct LastDraw
    {
        const Texture* texture{nullptr};
        uint32_t colorRgba{0};
        uint64_t textureHash{0};
    } m_lastDraw;
    // The buffer the last draw went to while the next like draw goes there too (pools without a framebuffer
    // of their own); null once anything may send it elsewhere: a new list, a pushed action, another order.
    // Owned by a draw object of the current lists.
    CoordsBuffer* m_appendTarget{nullptr};
    // The texture the last draw was given and the atlas region it was drawn from (null: itself).
    const Texture* m_appendSource{nullptr};
    const AtlasRegion* m_appendRegion{nullptr};
    bool m_forcedFrame{false};
    bool m_timedFrame{false};
    uint64_t m_timeDrivenDraws{0};
    std::atomic<bool> m_wholeRepaint{true};
    uint64_t m_publishCount{0};
    bool m_tracksPaintedArea{false};
    Rect m_paintedArea;
    // The areas of a frame drawn in parts: the one prepared, the one published (guarded by m_lock) and the
    // one replayed (render thread). A frame in parts that replaced one never taken is drawn whole.
    struct FrameParts
    {
        bool inParts{false};
        bool replacedWaiting{false};
        std::vector<Rect> areas;
    };
    FrameParts m_preparedParts;
    FrameParts m_publishedParts;
    FrameParts m_drawingParts;
    // Until a first frame is prepared, the pool counts as wanting one.
    std::atomic<bool> m_lastFrameTimed{true};
    std::vector<Matrix3> m_transformStack;
    std::vector<FrameBufferPtr> m_temporaryFramebuffers;
    std::array<std::vector<DrawObject>, DrawOrderCount> m_objects;
    std::vector<DrawObject> m_flushedObjects;
    std::vector<DrawObject> m_buildingObjects; // guarded by m_lock
    // Discarded objects, left for the preparing thread to destroy (guarded by m_lock).
    std::vector<DrawObject> m_discardedObjects;
    std::atomic<bool> m_discardPending{false};
    bool m_hasImage{false}; // render thread
    std::vector<DrawObject> m_drawingObjects;  // render thread
    // The replayed list's geometry in one vertex buffer, a range per object; valid while m_streamed (render thread).
    VertexStream m_vertexStream;
    std::vector<VertexStream::Range> m_drawRanges;
    bool m_streamed{false};
    // The records of the frame the framebuffer holds, when they tell all its pixels depend on (render thread).
    std::vector<DrawRecord> m_drawnRecords;
    std::vector<DrawRecord> m_nextRecords;
    bool m_drawnRecordsExact{false};
    std::weak_ptr<Texture> m_drawnTarget;
    uint32_t m_drawnFillColor{0};
    FrameDamage m_damage;
    std::vector<CoordsBuffer*> m_freeCoordsBuffers;
    // The control blocks of released coords buffer pointers, for the next ones (getCoordsBuffer).
    std::vector<void*> m_freeControlBlocks;
    absl::flat_hash_map<uint64_t, CoordsBufferPtr> m_groupMap;
    float m_scaleFactor{1.0f};
    float m_transformScale{1.0f};
    FrameBufferPtr m_framebuffer;
    std::function<void()> m_beforeDraw;
    std::function<void()> m_afterDraw;
    TextureAtlasPtr m_atlas;
    int m_atlasIndex{-1}; // m_atlas's index, -1 without one
    // A framebuffer whose image is blended takes ghost mode's opacity when the image is drawn; an unblended
    // one (it would only change the alpha) and a pool without one take it draw by draw.
    bool ghostOpacityPerDraw() const { return !m_framebuffer || m_framebuffer->isBlendDisabled(); }
    // Ghost mode's opacity for the frame being prepared, the one published and the one replayed.
    float m_frameOpacity{1.0f};
    float m_publishedOpacity{1.0f}; // guarded by m_lock
    float m_drawingOpacity{1.0f};   // render thread
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_forcePublish{false};
    std::atomic<uint8_t> m_lock{0};
};
