// TextureManager (`g_textures`): the table of texture matrices that every texture refers to by a 16-bit id.
// A matrix turns texel coordinates into normalised ones for one size and orientation; ids are positions in
// the table and stay valid (entries are never removed) until terminate.
//
// Threads: getMatrixId on any thread that sets a texture's size, getMatrixById on the render thread; the
// table has its own reader-writer lock. init and terminate belong to Graphics::init and terminate.
#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "core/matrix.h"
#include "core/size.h"

class TextureManager
{
public:
    void init();
    void terminate();

    // The id of the matrix for the size and orientation, appending it when it is new.
    uint16_t getMatrixId(const Size& size, bool upsideDown);
    // Null for an id past the table. The matrix stays where it is until terminate.
    const Matrix3* getMatrixById(uint16_t id) const;

private:
    mutable std::shared_mutex m_matrixMutex;
    absl::flat_hash_map<uint64_t, uint16_t> m_matrixIds;   // guarded by m_matrixMutex
    std::vector<std::unique_ptr<Matrix3>> m_matrices;      // guarded by m_matrixMutex
};

extern TextureManager g_textures;
