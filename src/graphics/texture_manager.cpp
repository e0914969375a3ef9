#include "graphics/texture_manager.h"

#include <mutex>

TextureManager g_textures;

namespace {

uint64_t matrixKey(const Size& size, bool upsideDown)
{
    const uint64_t packed = (static_cast<uint64_t>(static_cast<uint32_t>(size.height())) << 32) |
                            static_cast<uint32_t>(size.width());
    return (packed << 1) + (upsideDown ? 1 : 0);
}

Matrix3 textureMatrix(const Size& size, bool upsideDown)
{
    const float width = static_cast<float>(size.width());
    const float height = static_cast<float>(size.height());
    if (upsideDown)
        return Matrix3({1.0f / width, 0.0f, 0.0f, 0.0f, -1.0f / height, 0.0f, 0.0f, 1.0f, 1.0f});
    return Matrix3({1.0f / width, 0.0f, 0.0f, 0.0f, 1.0f / height, 0.0f, 0.0f, 0.0f, 1.0f});
}

} // namespace

void TextureManager::init() {}

void TextureManager::terminate()
{
    std::unique_lock lock(m_matrixMutex);
    m_matrixIds.clear();
    m_matrices.clear();
}

uint16_t TextureManager::getMatrixId(const Size& size, bool upsideDown)
{
    const uint64_t key = matrixKey(size, upsideDown);
    std::unique_lock lock(m_matrixMutex);
    if (const auto it = m_matrixIds.find(key); it != m_matrixIds.end())
        return it->second;
    const auto id = static_cast<uint16_t>(m_matrices.size());
    m_matrices.push_back(std::make_unique<Matrix3>(textureMatrix(size, upsideDown)));
    m_matrixIds.emplace(key, id);
    return id;
}

const Matrix3* TextureManager::getMatrixById(uint16_t id) const
{
    std::shared_lock lock(m_matrixMutex);
    return id < m_matrices.size() ? m_matrices[id].get() : nullptr;
}
