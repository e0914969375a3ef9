/*
 * Caches decoded textures by resolved path, builds plain or animated textures from image bytes,
 * and keeps a shared table of matrices that turn pixel coordinates into normalized texture
 * coordinates. getTexture looks in the cache under a shared lock, decodes on a miss without the
 * lock, and stores the result under an exclusive lock. loadTexture registers animated results so
 * that poll steps them. reloadChangedFiles walks the cache under a shared lock because it changes
 * textures, not the map. Matrix ids are indices into a vector of heap-held matrices, so a pointer
 * from getMatrixById stays valid while the table grows.
 */
#include "graphics/texture_manager.h"

#include <exception>
#include <iterator>
#include <sstream>

#include "core/clock.h"
#include "core/event_dispatcher.h"
#include "core/http_result.h"
#include "core/logger.h"
#include "core/resource_manager.h"
#include "core/time_utils.h"
#include "graphics/animated_texture.h"
#include "graphics/image.h"
#include "graphics/texture.h"

TextureManager g_textures;

namespace {

constexpr std::string_view DownloadsPrefix = "/downloads/";

// Seconds from the file-time epoch (1601-01-01) to the calendar epoch (1970-01-01).
constexpr int64_t FileTimeEpochOffset = 11644473600;
constexpr int64_t FileTimeUnitsPerSecond = 10000000;

uint64_t matrixKey(const Size& size, bool upsideDown)
{
    const uint64_t packed = (static_cast<uint64_t>(static_cast<uint32_t>(size.height())) << 32) |
                            static_cast<uint32_t>(size.width());
    // The low bit holds the orientation, so the same size upright and upside down get two matrix
    // ids.
    return (packed << 1) + (upsideDown ? 1 : 0);
}

// The file of a cache key: ".png" is added unless the name already ends in an image file type, so JPEG
// and GIF files are found under their own names.
std::string imageFilePath(const std::string& path)
{
    for (const char* type : {"png", "apng", "jpg", "jpeg", "gif"}) {
        if (ResourceManager::isFileType(path, type))
            return path;
    }
    // A name with any other ending gets the png file path worked out by
    // ResourceManager::guessFilePath.
    return ResourceManager::guessFilePath(path, "png");
}

Matrix3 textureMatrix(const Size& size, bool upsideDown)
{
    const float width = static_cast<float>(size.width());
    const float height = static_cast<float>(size.height());
    // Both forms divide by the size, so a 64x32 texture maps texel (32,16) to (0.5,0.5). The
    // upside-down form gives v = 1 - y/height, so y = 0 maps to 1.
    if (upsideDown)
        return Matrix3({1.0f / width, 0.0f, 0.0f, 0.0f, -1.0f / height, 0.0f, 0.0f, 1.0f, 1.0f});
    return Matrix3({1.0f / width, 0.0f, 0.0f, 0.0f, 1.0f / height, 0.0f, 0.0f, 0.0f, 1.0f});
}

} // namespace

void TextureManager::init() { m_emptyTexture = std::make_shared<Texture>(); }

void TextureManager::terminate()
{
    {
        // Stopping the periodic event first keeps it from running after the cache has been
        // emptied.
        std::lock_guard lock(m_liveReloadMutex);
        if (m_liveReloadEvent) {
            m_liveReloadEvent->cancel();
            m_liveReloadEvent.reset();
        }
    }
    {
        std::unique_lock lock(m_mutex);
        m_cache.clear();
        m_animatedTextures.clear();
    }
    {
        std::unique_lock lock(m_matrixMutex);
        m_matrixIds.clear();
        m_matrices.clear();
    }
    m_emptyTexture.reset();
    // With the timestamp back at 0, the first poll after a new init steps the animations at once.
    m_lastPollMillis = 0;
}

TexturePtr TextureManager::getTexture(const std::string& fileName, bool smooth)
{
    const std::string path = g_resources.resolvePath(fileName);
    TexturePtr texture;
    {
        std::shared_lock lock(m_mutex);
        if (const auto it = m_cache.find(path); it != m_cache.end())
            texture = it->second;
    }

    // A download found here replaces any cached texture and is neither cached nor given atlas
    // caching.
    if (path.starts_with(DownloadsPrefix)) {
        if (const auto download = g_resources.findDownload(path.substr(DownloadsPrefix.size()))) {
            std::istringstream stream(download->response);
            texture = loadTexture(stream);
        }
    }

    if (!texture) {
        try {
            std::stringstream stream;
            g_resources.readFileStream(imageFilePath(path), stream);
            texture = loadTexture(stream);
        } catch (const std::exception& e) {
            g_logger.error("Unable to load texture '{}': {}", fileName, e.what());
        }
        if (texture) {
            // The load time is compared with the file's modification time by reloadChangedFiles.
            texture->setLoadTime(stdext::time());
            texture->allowAtlasCache();
            std::unique_lock lock(m_mutex);
            m_cache[path] = texture;
        }
    }

    if (texture) {
        // Restarting the timer keeps releaseUnused from dropping a texture that is still being
        // asked for.
        texture->restartLastUse();
        if (texture->isSmooth() != smooth)
            texture->setSmooth(smooth);
    }
    return texture;
}

TexturePtr TextureManager::loadTexture(std::istream& stream)
{
    const std::string bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    const ImagePtr image = Image::loadFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (!image)
        return nullptr;
    // An image without frames becomes a plain texture without mipmaps; its GL texture is made on
    // first draw.
    if (image->getFrames().empty())
        return std::make_shared<Texture>(image, false);

    std::vector<ImagePtr> frames;
    std::vector<uint16_t> durations;
    for (const Image::Frame& frame : image->getFrames()) {
        // Frame images and durations go into two parallel vectors of the same order.
        frames.push_back(frame.image);
        durations.push_back(frame.duration);
    }
    auto animated =
        std::make_shared<AnimatedTexture>(image->getSize(), frames, std::move(durations), image->getLoops(), false);
    registerAnimatedTexture(animated);
    return animated;
}

void TextureManager::registerAnimatedTexture(const AnimatedTexturePtr& texture)
{
    std::unique_lock lock(m_mutex);
    m_animatedTextures.push_back(texture);
}

void TextureManager::poll()
{
    const int64_t now = g_clock.millis();
    // The test is strict: after a step at 100 ms, a poll at 115 ms is skipped and one at 116 ms
    // steps again.
    if (now - m_lastPollMillis <= PollIntervalMillis)
        return;
    m_lastPollMillis = now;

    // A shared lock is enough because only the textures change, not the list.
    std::shared_lock lock(m_mutex);
    for (const AnimatedTexturePtr& texture : m_animatedTextures)
        texture->update();
}

void TextureManager::clearCache()
{
    std::unique_lock lock(m_mutex);
    m_animatedTextures.clear();
    m_cache.clear();
}

void TextureManager::liveReload()
{
    std::lock_guard lock(m_liveReloadMutex);
    if (m_liveReloadEvent)
        return;
    // Runs reloadChangedFiles every LiveReloadPeriodMillis on the render dispatcher until
    // terminate cancels it.
    m_liveReloadEvent = g_renderDispatcher.cycleEvent([this] { reloadChangedFiles(); }, LiveReloadPeriodMillis);
}

void TextureManager::reloadChangedFiles()
{
    std::shared_lock lock(m_mutex);
    for (const auto& [path, texture] : m_cache) {
        // A frame's picture would overwrite whichever frame is current: animations are not reloaded.
        if (texture->isAnimatedTexture())
            continue;
        const std::string file = imageFilePath(path);
        const int64_t fileTime = g_resources.getFileTime(file);
        // The file time counts 100-nanosecond units: (11644473600 + 1000) * 10000000 gives 1000
        // seconds after the calendar epoch, which is compared with the load time in seconds. A
        // file time of 0 means there is none to compare, so the texture is skipped.
        if (fileTime == 0 || fileTime / FileTimeUnitsPerSecond - FileTimeEpochOffset <= texture->getLoadTime())
            continue;

        const ImagePtr image = Image::load(file);
        if (!image)
            continue;
        // A texture that was never drawn has no GL texture to upload into: its first draw takes the new image.
        if (texture->getId() != 0)
            texture->uploadImage(image, texture->hasMipmaps());
        else
            texture->setPendingImage(image);
        texture->setLoadTime(stdext::time());
    }
}

void TextureManager::releaseUnused()
{
    const auto unused = [](const auto& texture) {
        // A use count of 1 means only the cache or animated list still holds the texture.
        // UnusedMillis is 25 minutes.
        return texture.use_count() == 1 && texture->getLastUse().ticksElapsed() > UnusedMillis;
    };
    std::unique_lock lock(m_mutex);
    absl::erase_if(m_cache, [&](const auto& entry) { return unused(entry.second); });
    std::erase_if(m_animatedTextures, unused);
}

uint16_t TextureManager::getMatrixId(const Size& size, bool upsideDown)
{
    const uint64_t key = matrixKey(size, upsideDown);
    // The lock is exclusive because a miss appends to both the table and the map.
    std::unique_lock lock(m_matrixMutex);
    if (const auto it = m_matrixIds.find(key); it != m_matrixIds.end())
        return it->second;
    // Ids follow insertion order, so the first size asked for gets 0.
    const auto id = static_cast<uint16_t>(m_matrices.size());
    m_matrices.push_back(std::make_unique<Matrix3>(textureMatrix(size, upsideDown)));
    m_matrixIds.emplace(key, id);
    return id;
}

const Matrix3* TextureManager::getMatrixById(uint16_t id) const
{
    std::shared_lock lock(m_matrixMutex);
    // An id past the table gives null instead of reading out of range.
    return id < m_matrices.size() ? m_matrices[id].get() : nullptr;
}
