// Matrix3: a 3x3 float transform stored row by row, with a hash of its nine values kept up to date by
// every operation that changes them. Renderers compare hashes to skip re-uploading an unchanged matrix.
// A plain value copied freely; any thread may use its own copies.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

class Matrix3
{
public:
    using Values = std::array<float, 9>;

    // The identity.
    constexpr Matrix3() { updateHash(); }
    constexpr explicit Matrix3(const Values& values) : m_values(values) { updateHash(); }

    static const Matrix3 identity;

    // Row and column count from 0.
    constexpr float operator()(int row, int column) const { return m_values[row * 3 + column]; }
    constexpr const Values& values() const { return m_values; }
    const float* data() const { return m_values.data(); }
    constexpr uint64_t hash() const { return m_hash; }

    constexpr void setValues(const Values& values)
    {
        m_values = values;
        updateHash();
    }

    // Recomputes the hash; the same nine values always give the same hash, and -0.0 counts as 0.0.
    constexpr void updateHash()
    {
        uint64_t h = 0;
        for (float value : m_values) {
            if (value == 0.0f)
                value = 0.0f;
            // FNV-1a over the value's four bytes, least significant first.
            const uint32_t bits = std::bit_cast<uint32_t>(value);
            uint64_t valueHash = 14695981039346656037ull;
            for (int shift = 0; shift < 32; shift += 8) {
                valueHash ^= (bits >> shift) & 0xFFu;
                valueHash *= 1099511628211ull;
            }
            h ^= valueHash + 2654435769ull + (h << 6) + (h >> 2);
        }
        m_hash = h;
    }

    Matrix3 operator*(const Matrix3& other) const;
    Matrix3& operator*=(const Matrix3& other) { return *this = *this * other; }

    constexpr bool operator==(const Matrix3& other) const { return m_values == other.m_values; }

private:
    Values m_values{1.0f, 0.0f, 0.0f,
                    0.0f, 1.0f, 0.0f,
                    0.0f, 0.0f, 1.0f};
    uint64_t m_hash{0};
};

// Constant-initialised, so it is ready before any dynamic initialisation in other files.
inline constexpr Matrix3 Matrix3::identity{};
