// TextureManager (`g_textures`): the process-wide cache and loader of textures read from image files. It
// decodes a file once (PNG and animated PNG, JPEG, GIF), keeps the texture under its resolved path, advances
// the animated ones, reloads changed files when asked and drops textures nobody used for 25 minutes. It also
// owns the table of texture matrices every texture refers to by a 16-bit id.
//
// Threads: getTexture, preload and loadTexture on any thread (decoding runs unlocked on the caller's thread);
// poll and the live-reload event on the render thread; releaseUnused where the garbage collection runs;
// init and terminate from Graphics::init and terminate. The cache and the animated list share one
// reader-writer lock, the matrix table has its own.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "core/matrix.h"
#include "core/size.h"

class Texture;
class AnimatedTexture;
class ScheduledEvent;
using TexturePtr = std::shared_ptr<Texture>;
using AnimatedTexturePtr = std::shared_ptr<AnimatedTexture>;

class TextureManager
{
public:
    // Textures unused this long (and held by the manager alone) are released.
    static constexpr int64_t UnusedMillis = 1500000;
    // Animated textures step at most once per this many milliseconds.
    static constexpr int64_t PollIntervalMillis = 15;
    static constexpr int32_t LiveReloadPeriodMillis = 1000;

    void init();
    // Stops live reload and empties the cache, the animated list and the matrix table.
    void terminate();

    // The texture of a file, from the cache or decoded now (".png" added unless the name ends in an image type);
    // "/downloads/" paths are decoded afresh from the HTTP module's downloads on every call. Null when the
    // file is missing or undecodable (a read or decoder error is logged). The smooth flag given last holds
    // for every holder of the shared texture.
    TexturePtr getTexture(const std::string& fileName, bool smooth = false);
    void preload(const std::string& fileName, bool smooth) { getTexture(fileName, smooth); }
    // Decodes a file's bytes without the cache: a Texture, an AnimatedTexture (kept in the animated list)
    // or null.
    TexturePtr loadTexture(std::istream& stream);

    // Steps every animated texture (render thread, once per render pass).
    void poll();
    void clearCache();
    // Starts, once, a check every second that re-uploads cached textures whose file changed.
    void liveReload();
    void releaseUnused();

    const TexturePtr& getEmptyTexture() const { return m_emptyTexture; }

    // The id of the matrix for the size and orientation, appending it when it is new.
    uint16_t getMatrixId(const Size& size, bool upsideDown);
    // Null for an id past the table. The matrix stays where it is until terminate.
    const Matrix3* getMatrixById(uint16_t id) const;

private:
    void registerAnimatedTexture(const AnimatedTexturePtr& texture);
    void reloadChangedFiles();

    mutable std::shared_mutex m_mutex;
    absl::flat_hash_map<std::string, TexturePtr> m_cache;   // guarded by m_mutex
    std::vector<AnimatedTexturePtr> m_animatedTextures;     // guarded by m_mutex
    TexturePtr m_emptyTexture;
    std::mutex m_liveReloadMutex;
    std::shared_ptr<ScheduledEvent> m_liveReloadEvent;      // guarded by m_liveReloadMutex
    int64_t m_lastPollMillis{0};                            // render thread

    mutable std::shared_mutex m_matrixMutex;
    absl::flat_hash_map<uint64_t, uint16_t> m_matrixIds;    // guarded by m_matrixMutex
    std::vector<std::unique_ptr<Matrix3>> m_matrices;       // guarded by m_matrixMutex
};

extern TextureManager g_textures;
