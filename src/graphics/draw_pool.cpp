/*
 * Records a frame's draws as lists of draw objects, each either a coords buffer with a copy of the
 * pool state or an action run at replay. drawTarget is the common path for geometry: it maps a
 * texture to its atlas page, folds the draw into the frame hash, and picks the buffer to append
 * to, the last object's when the state hash matches, a grouped one, or a new one. addDraw and the
 * reserveQuads and commitQuads pair write through it, while the action adders and framebuffer
 * binds queue callbacks. Coords buffers and their shared-pointer control blocks are recycled
 * through free lists while the pool is enabled, and pools that ask for it track the area each draw
 * paints.
 */
#include "graphics/draw_pool.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/clock.h"
#include "core/logger.h"
#include "graphics/painter.h"

namespace {

// Mixes v into h together with shifted copies of h, so the order in which values are folded
// changes the result.
constexpr uint64_t combine(uint64_t h, uint64_t v) { return h ^ (v + 0x9e3779b9ull + (h << 6) + (h >> 2)); }

// Hashes the value's object bytes one at a time, xoring each in and then multiplying, so the
// result follows the platform's byte layout.
template <typename T>
uint64_t fnv(T value)
{
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t byte : bytes) {
        h ^= byte;
        h *= 0x100000001b3ull;
    }
    return h;
}

// Positive and negative zero compare equal and so hash alike; every other float hashes by its bit
// pattern.
uint64_t fnv(float value) { return fnv(std::bit_cast<uint32_t>(value == 0.0f ? 0.0f : value)); }

// Widens a 32-bit value as signed, so one with its top bit set fills the upper 32 bits with ones.
uint64_t signExtend(uint32_t v) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v))); }

// Unsigned multiplication wraps, so negative and huge coordinates give a defined value; x is
// multiplied again after the xor and y is not, so the two are mixed differently.
uint64_t corner(int x, int y)
{
    const uint64_t sx = signExtend(static_cast<uint32_t>(x) * 76963u);
    const uint64_t sy = signExtend(static_cast<uint32_t>(y) * 76963u);
    return ((sx ^ 2000183ull) * 54059ull) ^ sy;
}

// Both corners: a draw that only changes its size must not hash like the one before it.
uint64_t combineRect(uint64_t h, const Rect& rect, const Point& offset = Point())
{
    // The offset moves both corners, so the same source rectangle at two atlas positions hashes
    // differently.
    h = combine(h, corner(rect.left() + offset.x, rect.top() + offset.y));
    return combine(h, corner(rect.right() + offset.x, rect.bottom() + offset.y));
}

uint64_t pointHash(const Point& p) { return signExtend((static_cast<uint32_t>(p.x) + 105u) * 15u + static_cast<uint32_t>(p.y)); }

// Builds a rectangle from inclusive corner coordinates, the form the outline pieces in addDraw are
// given in.
Rect corners(int x1, int y1, int x2, int y2) { return Rect(Point(x1, y1), Point(x2, y2)); }

// Allocates the control blocks of a pool's coords buffer pointers from the pool's free list: a frame makes
// and drops a draw object for every change of texture or state, more than the allocator's fast path keeps.
// Only ever rebound to the one control block type, so the list holds blocks of one size.
template <typename T>
struct RecycledControlBlocks
{
    using value_type = T;

    // Holds only a pointer to the pool's free list; copies and rebound allocators share it, and
    // two allocators compare equal exactly when they do.
    explicit RecycledControlBlocks(std::vector<void*>* blocks) : free(blocks) {}
    template <typename U>
    RecycledControlBlocks(const RecycledControlBlocks<U>& other) : free(other.free)
    {
    }

    // A single-block request reuses a freed block when one is waiting; any other request goes to
    // operator new.
    T* allocate(size_t n)
    {
        if (n == 1 && !free->empty()) {
            void* block = free->back();
            free->pop_back();
            return static_cast<T*>(block);
        }
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    // Single blocks go back onto the list instead of being freed; the pool's destructor frees
    // whatever the list holds.
    void deallocate(T* block, size_t n)
    {
        if (n == 1)
            free->push_back(block);
        else
            ::operator delete(block);
    }
    template <typename U>
    bool operator==(const RecycledControlBlocks<U>& other) const
    {
        return free == other.free;
    }

    std::vector<void*>* free;
};

} // namespace

// Far past any target, yet with room to move without overflowing.
const Rect DrawPool::UnboundedArea(Point(-(1 << 28), -(1 << 28)), Point(1 << 28, 1 << 28));

DrawPool::DrawPool(DrawPoolType type) : m_type(type) {}

std::unique_ptr<DrawPool> DrawPool::create(DrawPoolType type, TextureAtlasPtr atlas)
{
    // The pool's real type is assigned only after the framebuffer setup below.
    std::unique_ptr<DrawPool> pool(new DrawPool(DrawPoolType::LAST));
    if (type == DrawPoolType::MAP || type == DrawPoolType::FOREGROUND) {
        // Only map and foreground pools get a framebuffer here; without one, drawTarget and
        // updateDrawHash keep only the state's hash and no frame hash of geometry.
        pool->resize(Size(-1, -1));
        if (type == DrawPoolType::MAP) {
            // The map image replaces what is beneath it.
            pool->m_framebuffer->setAlphaWriting(false);
            pool->m_framebuffer->disableBlend();
        } else {
            pool->m_refreshDelay = ForegroundRefreshDelay;
            pool->m_tracksPaintedArea = true;
            // Translucent widgets blend into the transparent framebuffer once; composing takes that as it is.
            pool->m_framebuffer->setPremultiplied(true);
            pool->getTemporaryFrameBuffer(0)->setSmooth(true);
        }
    } else if (type == DrawPoolType::CREATURE_INFORMATION || type == DrawPoolType::FOREGROUND_MAP) {
        // These pools merge every draw with the same state hash into one object through
        // m_groupMap, even when other states came between them.
        pool->m_alwaysGroupDrawings = true;
        pool->m_refreshDelay = GroupedRefreshDelay;
    }
    // -1 without an atlas; otherwise the index selects a texture's region in this pool's atlas.
    pool->m_atlasIndex = atlas ? atlas->getIndex() : -1;
    pool->m_atlas = std::move(atlas);
    pool->m_type = type;
    return pool;
}

DrawPool::~DrawPool()
{
    // Coords buffers released from here on are freed, not recycled.
    m_enabled = false;
    m_atlas.reset();
    m_beforeDraw = nullptr;
    m_afterDraw = nullptr;
    m_framebuffer.reset();
    m_groupMap.clear();
    for (auto& objects : m_objects)
        objects.clear();
    m_flushedObjects.clear();
    m_buildingObjects.clear();
    m_discardedObjects.clear();
    m_drawingObjects.clear();
    m_temporaryFramebuffers.clear();
    // A buffer on the free list is owned by the list alone, so it is deleted here.
    for (CoordsBuffer* buffer : m_freeCoordsBuffers)
        delete buffer;
    // Last: the clears above gave back the control blocks of every pointer still held.
    for (void* block : m_freeControlBlocks)
        ::operator delete(block);
}

// With onlyOnce, the first such call before restoreOnlyOnce saves the value it replaces and later
// ones keep that saved value, so the restore returns to the state before all of them.
void DrawPool::setOpacity(float opacity, bool onlyOnce)
{
    // Every state change marks the cached state hash stale, so the next draw recomputes it once.
    m_stateHashDirty = true;
    PoolState& state = m_states[m_currentStateIndex];
    if (onlyOnce && !(m_onlyOnceFlags & OnlyOnceOpacity)) {
        m_saved.opacity = state.opacity;
        m_onlyOnceFlags |= OnlyOnceOpacity;
    }
    state.opacity = opacity;
}

void DrawPool::setClipRect(const Rect& clipRect, bool onlyOnce)
{
    m_stateHashDirty = true;
    PoolState& state = m_states[m_currentStateIndex];
    if (onlyOnce && !(m_onlyOnceFlags & OnlyOnceClipRect)) {
        m_saved.clipRect = state.clipRect;
        m_onlyOnceFlags |= OnlyOnceClipRect;
    }
    state.clipRect = clipRect;
}

void DrawPool::setCompositionMode(CompositionMode mode, bool onlyOnce)
{
    m_stateHashDirty = true;
    PoolState& state = m_states[m_currentStateIndex];
    if (onlyOnce && !(m_onlyOnceFlags & OnlyOnceCompositionMode)) {
        m_saved.compositionMode = state.compositionMode;
        m_onlyOnceFlags |= OnlyOnceCompositionMode;
    }
    state.compositionMode = mode;
}

void DrawPool::setShaderProgram(const PainterShaderProgramPtr& program, bool onlyOnce, std::function<void()> action)
{
    m_stateHashDirty = true;
    PoolState& state = m_states[m_currentStateIndex];
    // While the state's shader is the painter's replace-colour program, every call here, clearing
    // ones included, leaves the state as it is.
    const PainterShaderProgram* replaceColor = g_painter ? g_painter->getReplaceColorProgram().get() : nullptr;
    if (state.shaderProgram && state.shaderProgram.get() == replaceColor)
        return;
    if (onlyOnce && !(m_onlyOnceFlags & OnlyOnceShaderProgram)) {
        m_saved.shaderProgram = state.shaderProgram;
        m_saved.action = state.action;
        m_onlyOnceFlags |= OnlyOnceShaderProgram;
    }
    if (program) {
        // Any other shader is counted as time-driven and sets the shader refresh delay.
        if (program.get() != replaceColor) {
            m_shaderRefreshDelay = ShaderRefreshDelay;
            ++m_timeDrivenDraws;
        }
        state.shaderProgram = program;
        state.action = std::move(action);
    } else {
        state.shaderProgram = nullptr;
        state.action = nullptr;
    }
}

// Restores only the fields flagged since the last restore, then clears every flag.
void DrawPool::restoreOnlyOnce()
{
    m_stateHashDirty = true;
    PoolState& state = m_states[m_currentStateIndex];
    if (m_onlyOnceFlags & OnlyOnceOpacity)
        state.opacity = m_saved.opacity;
    if (m_onlyOnceFlags & OnlyOnceClipRect)
        state.clipRect = m_saved.clipRect;
    if (m_onlyOnceFlags & OnlyOnceCompositionMode)
        state.compositionMode = m_saved.compositionMode;
    if (m_onlyOnceFlags & OnlyOnceShaderProgram) {
        state.shaderProgram = std::move(m_saved.shaderProgram);
        state.action = std::move(m_saved.action);
        m_saved.shaderProgram = nullptr;
        m_saved.action = nullptr;
    }
    m_onlyOnceFlags = 0;
}

// Pushing changes nothing drawn, so only the pop marks the hash stale.
void DrawPool::pushTransformMatrix() { m_transformStack.push_back(m_states[m_currentStateIndex].transformMatrix); }

// A pop with nothing pushed logs an error and leaves the matrix as it is.
void DrawPool::popTransformMatrix()
{
    m_stateHashDirty = true;
    if (m_transformStack.empty()) {
        g_logger.error("DrawPool::popTransformMatrix: no matrix was pushed");
        return;
    }
    m_states[m_currentStateIndex].transformMatrix = m_transformStack.back();
    m_transformStack.pop_back();
}

void DrawPool::translate(float x, float y)
{
    m_stateHashDirty = true;
    // x and y sit in the third column, read as x' = m0 x + m3 y + m6; multiplied on the right, the
    // translation reaches a point before the transforms already there.
    const Matrix3 translation({1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, x, y, 1.0f});
    Matrix3& transform = m_states[m_currentStateIndex].transformMatrix;
    transform = transform * translation;
}

// Multiplies onto the current matrix a translation by (-x, -y), a rotation of angle radians and a
// translation by (x, y), in that order.
void DrawPool::rotate(float x, float y, float angle)
{
    m_stateHashDirty = true;
    translate(-x, -y);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const Matrix3 rotation({c, s, 0.0f, -s, c, 0.0f, 0.0f, 0.0f, 1.0f});
    Matrix3& transform = m_states[m_currentStateIndex].transformMatrix;
    transform = transform * rotation;
    translate(x, y);
}

// Replaces the whole matrix with a uniform scale instead of composing it, and returns early when
// the factor equals the last one set here.
void DrawPool::scale(float factor)
{
    m_stateHashDirty = true;
    if (factor == m_transformScale)
        return;
    m_transformScale = factor;
    m_states[m_currentStateIndex].transformMatrix = Matrix3({factor, 0.0f, 0.0f, 0.0f, factor, 0.0f, 0.0f, 0.0f, 1.0f});
}

// Folds a value into the frame hash unless it equals the value folded last, so a run of identical
// values adds it once; returns whether it folded.
bool DrawPool::updateHash(uint64_t value)
{
    if (value == m_lastFoldedHash)
        return false;
    m_lastFoldedHash = value;
    m_currentFrameHash = combine(m_currentFrameHash, value);
    return true;
}

// Only fields that differ from their defaults are folded in, so outside a temporary framebuffer
// the default state hashes to 0.
uint64_t DrawPool::stateHash() const
{
    const PoolState& state = m_states[m_currentStateIndex];
    uint64_t h = 0;
    // Inside a temporary framebuffer, the count of framebuffers bound so far tells which one is
    // drawn into.
    if (m_framebufferLevel >= 0)
        h = fnv(m_temporaryFramebufferCount) + 0x9e3779b9ull;
    if (state.blendEquation != GL_FUNC_ADD)
        h = combine(h, fnv(static_cast<uint32_t>(state.blendEquation)));
    if (state.compositionMode != CompositionMode::Normal)
        h = combine(h, fnv(static_cast<uint32_t>(state.compositionMode)));
    if (state.opacity < 1.0f)
        h = combine(h, fnv(state.opacity));
    if (state.clipRect.isValid())
        h = combineRect(h, state.clipRect);
    if (state.shaderProgram)
        h = combine(h, state.shaderProgram->getHash());
    if (state.transformMatrix.hash() != Matrix3::identity.hash())
        h = combine(h, state.transformMatrix.hash());
    return h;
}

// The state hash plus colour and texture becomes state.hash, which drawTarget matches draw objects
// by; with a framebuffer the geometry is added too, and a draw equal to the value folded last
// returns false and is dropped.
bool DrawPool::updateDrawHash(const DrawMethod& method, const Point& srcOffset, const Texture* texture,
                              const Color& color, bool force)
{
    PoolState& state = m_states[m_currentStateIndex];
    if (m_stateHashDirty) {
        m_stateHash = stateHash();
        m_stateHashDirty = false;
    }
    uint64_t h = m_stateHash;
    // White is left out, so untinted draws hash as if they had no colour.
    if (color.rgba() != Color::white.rgba())
        h = combine(h, static_cast<uint64_t>(color.rgba()));
    if (texture)
        h = combine(h, texture->getHash());
    state.hash = h;
    // The texture, colour and texture hash that the sameHash test in drawTarget compares the next
    // draw against.
    m_lastDraw = {texture, color.rgba(), texture ? texture->getHash() : 0};

    if (!m_framebuffer)
        return true;

    uint64_t d = h;
    // force is set for draws with a coords buffer, whose geometry is not in the method: they hash
    // by dest and src and are never dropped as repeats.
    if (method.type == DrawMethod::Triangle && !force) {
        for (const Point* p : {&method.a, &method.b, &method.c}) {
            // A point at the origin adds nothing, so a triangle of three such points hashes as the
            // state alone.
            if (p->x != 0 || p->y != 0)
                d = combine(d, pointHash(*p));
        }
    } else if (method.type == DrawMethod::BoundingRect && !force) {
        if (method.innerWidth != 0)
            d = combine(d, fnv(method.innerWidth));
        // Without its place, an outline elsewhere in the same colour would pass for a repeat and be dropped.
        d = combineRect(d, method.dest);
    } else {
        if (method.dest.isValid())
            d = combineRect(d, method.dest);
        if (method.src.isValid())
            d = combineRect(d, method.src, srcOffset);
    }
    if (!force && d == m_lastFoldedHash)
        return false;
    updateHash(d);
    return true;
}

// Returns the coords buffer a draw appends to, and through created whether it made a new draw
// object; null means skip the draw: a texture with neither a valid source rectangle nor coords, or
// a repeat found by updateDrawHash.
inline CoordsBuffer* DrawPool::drawTarget(const Color& color, const TexturePtr& texture, const DrawMethod& method,
                                   bool hasCoordsBuffer, bool hasCoords, Point& srcOffset, bool& created)
{
    // The method is read in place, field by field: a copy of the whole method, just written field by field
    // by the caller, stalls on every draw.
    const Texture* drawnTexture = texture.get();
    Texture* pageTexture = nullptr;
    const AtlasRegion* region = nullptr;
    if (texture) {
        if (!method.src.isValid() && !hasCoords)
            return nullptr;
        if (m_atlas) {
            // A texture placed in this pool's atlas is drawn from the atlas page, its source
            // rectangle moved by the region's position through srcOffset.
            if ((region = texture->getAtlasRegion(m_atlasIndex)) != nullptr) {
                pageTexture = region->pageTexture;
                drawnTexture = pageTexture;
                srcOffset = Point(region->x, region->y);
            }
        }
    }

    // Without a framebuffer only the state's hash is wanted, and it is still that of the draw before when
    // neither the state nor the colour nor the drawn texture changed.
    const bool sameHash = !m_framebuffer && !m_stateHashDirty && drawnTexture == m_lastDraw.texture &&
                          color.rgba() == m_lastDraw.colorRgba &&
                          (!drawnTexture || drawnTexture->getHash() == m_lastDraw.textureHash);
    // When the hash update is skipped, state.hash still holds the previous draw's value, which by
    // the test above is also this draw's.
    if (!sameHash && !updateDrawHash(method, srcOffset, drawnTexture, color, hasCoordsBuffer))
        return nullptr;

    PoolState& state = m_states[m_currentStateIndex];
    auto& list = m_objects[m_currentDrawOrder];
    CoordsBuffer* target = nullptr;
    // Consecutive draws with the same state hash share the last object's buffer; an action object
    // has no coords and so always ends such a run.
    if (!list.empty() && list.back().coords && list.back().state.hash == state.hash)
        target = list.back().coords.get();

    CoordsBufferPtr* groupEntry = nullptr;
    // Grouping pools also reuse an earlier object stored under the same hash.
    if (!target && m_alwaysGroupDrawings) {
        groupEntry = &m_groupMap[state.hash];
        if (*groupEntry)
            target = groupEntry->get();
    }

    if (!target) {
        // Made in place: a frame makes one for every change of texture or state.
        DrawObject& object = list.emplace_back(nullptr, getCoordsBuffer(), state);
        // The state copy carries the pool's colour; the draw's own colour replaces it only when
        // the two differ.
        if (object.state.color.rgba() != color.rgba())
            object.state.color = color;
        // An atlas-placed texture is bound by its page's id; a cacheable texture with an id that
        // the atlas cannot take, or any such texture without an atlas, is bound by its own id; any
        // other texture is held by pointer.
        if (pageTexture) {
            object.state.textureId = pageTexture->getId();
            object.state.textureMatrixId = pageTexture->getMatrixId();
        } else if (texture) {
            object.state.opaqueTexture = texture->isOpaque();
            if (texture->getId() != 0 && texture->isAtlasCacheable() && (!m_atlas || !m_atlas->canAdd(*texture))) {
                object.state.textureId = texture->getId();
                object.state.textureMatrixId = texture->getMatrixId();
            } else {
                object.state.texture = texture;
            }
        } else {
            object.state.textureId = 0;
        }
        target = object.coords.get();
        if (groupEntry)
            *groupEntry = object.coords;
        // created lets commitQuads remove this object again when nothing is written into it.
        created = true;
    }

    // The target is kept for later appends only without a framebuffer and for textured draws; the
    // action adders and framebuffer binds clear it.
    m_appendTarget = !m_framebuffer && texture ? target : nullptr;
    m_appendSource = texture.get();
    m_appendRegion = region;
    return target;
}

void DrawPool::addDraw(const Color& color, const TexturePtr& texture, const DrawMethod& method,
                       const CoordsBufferPtr& coordsBuffer)
{
    // A buffer with neither vertices nor texture coordinates counts as no coords, so a textured
    // draw with it also needs a valid source rectangle.
    const bool hasCoords =
        coordsBuffer && (coordsBuffer->getVertexCount() > 0 || coordsBuffer->getTextureCoordCount() > 0);
    Point srcOffset;
    bool created = false;
    CoordsBuffer* const target = drawTarget(color, texture, method, coordsBuffer != nullptr, hasCoords, srcOffset, created);
    if (!target) {
        resetOnlyOnce();
        return;
    }
    if (coordsBuffer) {
        // Only the vertices appended from firstFloat on are measured for the painted area.
        const size_t firstFloat = target->vertices().floatCount();
        target->append(*coordsBuffer);
        notePaintedVertices(target->vertices(), firstFloat);
    } else if (method.type == DrawMethod::Rectangle) {
        target->vertices().addRect(method.dest);
        if (method.src.isValid())
            target->textureCoords().addRect(method.src, srcOffset);
        notePaintedRect(method.dest);
    } else if (method.type == DrawMethod::Triangle) {
        const size_t firstFloat = target->vertices().floatCount();
        target->vertices().addTriangle(method.a, method.b, method.c);
        notePaintedVertices(target->vertices(), firstFloat);
    } else {
        // Four bands of width innerWidth that meet without overlap; e.g. dest (0,0)-(9,9) with w 2
        // gives top (0,0)-(7,1), right (8,0)-(9,7), bottom (2,8)-(9,9) and left (0,2)-(1,9).
        notePaintedRect(method.dest);
        const Rect& d = method.dest;
        const int w = method.innerWidth;
        VertexArray& vertices = target->vertices();
        vertices.addRect(corners(d.left(), d.top(), d.right() - w, d.top() + w - 1));
        vertices.addRect(corners(d.right() - w + 1, d.top(), d.right(), d.bottom() - w));
        vertices.addRect(corners(d.left() + w, d.bottom() - w + 1, d.right(), d.bottom()));
        vertices.addRect(corners(d.left(), d.top() + w, d.left() + w - 1, d.bottom()));
    }
    // Reached on every path, skipped draws included, so only-once state never outlives one draw.
    resetOnlyOnce();
}

// Reserves room for quads rectangles in both arrays of the target and records where they start;
// commitQuads takes the written count and removes a new empty object as list.back(), so nothing
// may be drawn between the two calls. Zero quads or a skipped draw leave target null.
DrawPool::QuadRoom DrawPool::reserveQuads(const Color& color, const TexturePtr& texture, size_t quads)
{
    QuadRoom room;
    if (quads == 0)
        return room;
    Point srcOffset;
    // With force set, updateDrawHash never drops this draw as a repeat, since its geometry is not
    // known yet.
    room.target = drawTarget(color, texture, DrawMethod{}, true, true, srcOffset, room.created);
    if (!room.target)
        return room;
    VertexArray& vertices = room.target->vertices();
    VertexArray& textureCoords = room.target->textureCoords();
    room.vertexStart = vertices.floatCount();
    room.textureStart = textureCoords.floatCount();
    room.vertices = vertices.extend(quads * VertexArray::FloatsPerRect);
    room.textureCoords = textureCoords.extend(quads * VertexArray::FloatsPerRect);
    return room;
}

// Cuts both arrays back to the written quads; e.g. vertexStart 24 and 3 quads written keep 60
// vertex floats.
void DrawPool::commitQuads(const QuadRoom& room, size_t written)
{
    if (room.target) {
        room.target->vertices().truncate(room.vertexStart + written * VertexArray::FloatsPerRect);
        notePaintedVertices(room.target->vertices(), room.vertexStart);
        room.target->textureCoords().truncate(room.textureStart + written * VertexArray::FloatsPerRect);
        // An empty draw object of its own would only cost a draw call at replay.
        if (written == 0 && room.created) {
            auto& list = m_objects[m_currentDrawOrder];
            // The group entry points at the removed object's buffer, so it is erased as well.
            if (m_alwaysGroupDrawings)
                m_groupMap.erase(list.back().state.hash);
            list.pop_back();
            m_appendTarget = nullptr;
        }
    }
    resetOnlyOnce();
}

// Actions go to the third draw order in map pools and to the first in all others.
std::vector<DrawPool::DrawObject>& DrawPool::actionList()
{
    return m_objects[m_type == DrawPoolType::MAP ? ThirdDrawOrder : FirstDrawOrder];
}

// An action's extent is unknown, so the whole area counts as painted; a nonzero hash is folded
// only when a framebuffer is kept and it differs from the value folded last.
void DrawPool::addAction(std::function<void()> action, uint64_t hash)
{
    m_appendTarget = nullptr;
    notePaintedUnbounded();
    actionList().push_back(DrawObject{std::move(action), nullptr, PoolState{}});
    if (m_framebuffer && hash != 0 && hash != m_lastFoldedHash)
        updateHash(hash);
}

// Like addAction, with the hash and bounds kept on the object; inside a temporary framebuffer the
// bounds are not in target space, so the painted area is unbounded.
void DrawPool::addKnownAction(std::function<void()> action, uint64_t hash, const Rect& bounds)
{
    m_appendTarget = nullptr;
    DrawObject object{std::move(action), nullptr, PoolState{}};
    object.actionHash = hash;
    object.actionBounds = bounds;
    actionList().push_back(std::move(object));
    if (m_tracksPaintedArea)
        addPaintedArea(m_framebufferLevel >= 0 ? UnboundedArea : bounds);
    if (m_framebuffer && hash != 0 && hash != m_lastFoldedHash)
        updateHash(hash);
}

// Hands out a recycled or new buffer in a shared pointer whose control block also comes from the
// recycled list; its deleter clears the buffer back onto the free list while the pool is enabled
// and deletes it once the destructor disables it. The deleter captures this, so no pointer may
// outlive the pool.
CoordsBufferPtr DrawPool::getCoordsBuffer()
{
    CoordsBuffer* buffer;
    if (!m_freeCoordsBuffers.empty()) {
        buffer = m_freeCoordsBuffers.back();
        m_freeCoordsBuffers.pop_back();
    } else {
        buffer = new CoordsBuffer();
    }
    return CoordsBufferPtr(
        buffer,
        [this](CoordsBuffer* released) {
            if (m_enabled) {
                released->clear();
                m_freeCoordsBuffers.push_back(released);
            } else {
                delete released;
            }
        },
        RecycledControlBlocks<CoordsBuffer>(&m_freeControlBlocks));
}

// Reuses the framebuffer kept for a level, or appends a new one with smoothing off.
FrameBufferPtr DrawPool::getTemporaryFrameBuffer(uint8_t level)
{
    if (level < m_temporaryFramebuffers.size())
        return m_temporaryFramebuffers[level];
    auto frameBuffer = std::make_shared<FrameBuffer>();
    frameBuffer->setSmooth(false);
    m_temporaryFramebuffers.push_back(frameBuffer);
    return frameBuffer;
}

// Opens a temporary framebuffer level: the state stack moves up to an entry reset to defaults, and
// an action that sizes and binds the level's framebuffer is queued.
void DrawPool::bindFrameBuffer(const Size& size, const Color& color)
{
    m_stateHashDirty = true;
    // Once one bind is refused, nested binds are refused too and counted, and releaseFrameBuffer
    // consumes those counts first, so binds and releases must pair; the error is logged only for
    // the first.
    if (m_refusedFrameBuffers > 0 || m_currentStateIndex + 1u >= StateStackSize) {
        if (m_refusedFrameBuffers++ == 0)
            g_logger.error("DrawPool::bindFrameBuffer: more than {} nested temporary framebuffers; drawing into the outer one",
                           StateStackSize - 1);
        return;
    }
    // What is drawn there lands through the release wherever its destination says.
    notePaintedUnbounded();
    ++m_framebufferLevel;
    ++m_temporaryFramebufferCount;
    // A non-white colour goes into the outer state, which the release draws the framebuffer with.
    if (color.rgba() != Color::white.rgba())
        m_states[m_currentStateIndex].color = color;
    ++m_currentStateIndex;
    m_states[m_currentStateIndex] = PoolState{};
    const auto level = static_cast<uint8_t>(m_framebufferLevel);
    m_appendTarget = nullptr;
    actionList().push_back(DrawObject{[this, level, size] {
                                          PoolState{}.execute(this);
                                          const FrameBufferPtr frameBuffer = getTemporaryFrameBuffer(level);
                                          frameBuffer->resize(size);
                                          frameBuffer->bind();
                                      },
                                      nullptr, PoolState{}});
}

// Closes the innermost level: the queued action releases its framebuffer and draws it into dest
// with the outer state captured now, so later changes to that state do not reach it.
void DrawPool::releaseFrameBuffer(const Rect& dest, uint8_t flip)
{
    m_stateHashDirty = true;
    if (m_refusedFrameBuffers > 0) {
        --m_refusedFrameBuffers;
        return;
    }
    if (m_framebufferLevel < 0) {
        g_logger.error("DrawPool::releaseFrameBuffer: no temporary framebuffer is bound");
        return;
    }
    notePaintedUnbounded();
    --m_currentStateIndex;
    const auto level = static_cast<uint8_t>(m_framebufferLevel);
    m_appendTarget = nullptr;
    actionList().push_back(DrawObject{[this, level, dest, flip, state = m_states[m_currentStateIndex]] {
                                          const FrameBufferPtr frameBuffer = getTemporaryFrameBuffer(level);
                                          frameBuffer->release();
                                          state.execute(this);
                                          frameBuffer->prepare(dest, Rect(), Color::alpha, flip);
                                          frameBuffer->draw();
                                      },
                                      nullptr, PoolState{}});
    // A dest of zero width and zero height adds nothing to the frame hash.
    if (m_framebuffer && (dest.left() != dest.right() + 1 || dest.top() != dest.bottom() + 1))
        updateHash(combineRect(0, dest));
    --m_framebufferLevel;
}

void DrawPool::setFrameParts(const std::vector<Rect>& areas)
{
    // The areas are stored for replay; their count and corners also go into the frame hash.
    m_preparedParts.inParts = true;
    m_preparedParts.areas = areas;
    // The same draws over other areas are another frame.
    uint64_t h = 0x9a27u + areas.size();
    for (const Rect& area : areas)
        h = combineRect(h, area);
    updateHash(h);
}

// Adds the corners' bounding box, transformed by the state's matrix and cut to its clip rectangle,
// to the painted area; inside a temporary framebuffer, under a projective matrix or off limits,
// everything counts as painted.
void DrawPool::notePaintedCorners(float left, float top, float right, float bottom)
{
    if (m_framebufferLevel >= 0) {
        m_paintedArea = UnboundedArea;
        return;
    }
    const PoolState& state = m_states[m_currentStateIndex];
    if (state.transformMatrix.hash() != Matrix3::identity.hash()) {
        // The shader's reading of the values: x' = m0 x + m3 y + m6, y' = m1 x + m4 y + m7.
        const Matrix3::Values& m = state.transformMatrix.values();
        // With a projective row the corners' images do not bound the draw by this affine reading,
        // so the whole area counts.
        if (m[2] != 0.0f || m[5] != 0.0f || m[8] != 1.0f) {
            m_paintedArea = UnboundedArea;
            return;
        }
        const float xs[4] = {left, right, left, right};
        const float ys[4] = {top, top, bottom, bottom};
        float minX = 0, maxX = 0, minY = 0, maxY = 0;
        // The box around all four transformed corners; e.g. a quarter-turn rotation of a 10 by 4
        // rectangle gives a box 4 wide and 10 high.
        for (int i = 0; i < 4; ++i) {
            const float x = m[0] * xs[i] + m[3] * ys[i] + m[6];
            const float y = m[1] * xs[i] + m[4] * ys[i] + m[7];
            minX = i == 0 ? x : std::min(minX, x);
            maxX = i == 0 ? x : std::max(maxX, x);
            minY = i == 0 ? y : std::min(minY, y);
            maxY = i == 0 ? y : std::max(maxY, y);
        }
        left = minX;
        right = maxX;
        top = minY;
        bottom = maxY;
    }
    // Half of UnboundedArea's reach, far enough inside int that the floor, ceil and added pixel
    // below cannot overflow.
    constexpr float limit = 1 << 27;
    if (!(left >= -limit && top >= -limit && right <= limit && bottom <= limit)) {
        // Not a number, or off any target.
        m_paintedArea = UnboundedArea;
        return;
    }
    // A pixel to spare on each side against the rasteriser's rounding.
    Rect area(Point(static_cast<int>(std::floor(left)) - 1, static_cast<int>(std::floor(top)) - 1),
              Point(static_cast<int>(std::ceil(right)) + 1, static_cast<int>(std::ceil(bottom)) + 1));
    // A clipped draw paints no more than its clip rectangle.
    if (state.clipRect.isValid())
        area = area.intersection(state.clipRect);
    addPaintedArea(area);
}

// Bounds the vertex pairs from firstFloat on; an odd float count drops its last float, and nothing
// is noted when no pair was added or the pool does not track painted area.
void DrawPool::notePaintedVertices(const VertexArray& vertices, size_t firstFloat)
{
    const size_t floats = vertices.floatCount() & ~size_t{1};
    if (!m_tracksPaintedArea || firstFloat >= floats)
        return;
    const float* v = vertices.data();
    float left = v[firstFloat], right = left, top = v[firstFloat + 1], bottom = top;
    for (size_t i = firstFloat + 2; i < floats; i += 2) {
        left = std::min(left, v[i]);
        right = std::max(right, v[i]);
        top = std::min(top, v[i + 1]);
        bottom = std::max(bottom, v[i + 1]);
    }
    notePaintedCorners(left, top, right, bottom);
}
