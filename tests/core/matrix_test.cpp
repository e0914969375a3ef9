/*
 * Checks Matrix3's row-major values, its stored hash and its products: the default identity, a
 * hash that follows every value set through the constructor, setValues or a product, negative zero
 * hashing like zero, and row-by-column multiplication.
 */
#include <gtest/gtest.h>

#include "core/matrix.h"

namespace {

// Operand matrices in row-major storage order; kB is kA reversed.
constexpr Matrix3::Values kA{1, 2, 3, 4, 5, 6, 7, 8, 9};
constexpr Matrix3::Values kB{9, 8, 7, 6, 5, 4, 3, 2, 1};

} // namespace

TEST(Matrix3, DefaultIsIdentityWithItsHash)
{
    const Matrix3 m;
    EXPECT_EQ(m.values(), (Matrix3::Values{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    // Golden values: FNV-1a of each value's little-endian bytes, combined in storage order.
    EXPECT_EQ(m.hash(), 0xfaa7c3620757880cull);
    EXPECT_EQ(Matrix3::identity.hash(), m.hash());
    EXPECT_EQ(Matrix3::identity, m);
}

TEST(Matrix3, HashFollowsTheValues)
{
    const Matrix3 m(Matrix3::Values{2, 0, 5, 0, 3, -7, 0, 0, 1});
    EXPECT_EQ(m.hash(), 0xcc445ab49b13df6aull);

    // Same values, same hash; one changed value or a swapped pair changes it.
    EXPECT_EQ(Matrix3(kA).hash(), Matrix3(kA).hash());
    Matrix3::Values changed = kA;
    // Changing only the last element must change the hash.
    changed[8] = 9.5f;
    EXPECT_NE(Matrix3(changed).hash(), Matrix3(kA).hash());
    Matrix3::Values swapped = kA;
    std::swap(swapped[0], swapped[1]);
    EXPECT_NE(Matrix3(swapped).hash(), Matrix3(kA).hash());

    Matrix3 updated;
    updated.setValues(kA);
    EXPECT_EQ(updated.hash(), Matrix3(kA).hash());
}

TEST(Matrix3, NegativeZeroHashesAsZero)
{
    // -0.0f compares equal to 0 but differs in its bytes, so the hash must treat both alike for
    // equal matrices to hash equally.
    Matrix3::Values negative{1, -0.0f, 0, -0.0f, 1, 0, 0, 0, 1};
    EXPECT_EQ(Matrix3(negative).hash(), Matrix3::identity.hash());
}

TEST(Matrix3, ProductIsRowByColumnAndRehashed)
{
    const Matrix3 ab = Matrix3(kA) * Matrix3(kB);
    // Worked entry: row 0 of kA (1, 2, 3) by column 0 of kB (9, 6, 3) gives 9 + 12 + 9 = 30.
    EXPECT_EQ(ab.values(), (Matrix3::Values{30, 24, 18, 84, 69, 54, 138, 114, 90}));
    EXPECT_EQ(ab.hash(), Matrix3(ab.values()).hash());
    // The call operator takes row then column: row 1 (4, 5, 6) by column 2 (7, 4, 1) gives 28 + 20
    // + 6 = 54, stored at index 5.
    EXPECT_EQ(ab(1, 2), 54.0f);

    const Matrix3 ba = Matrix3(kB) * Matrix3(kA);
    // Swapping the operands changes the product.
    EXPECT_EQ(ba.values(), (Matrix3::Values{90, 114, 138, 54, 69, 84, 18, 24, 30}));

    Matrix3 m(kA);
    m *= Matrix3::identity;
    EXPECT_EQ(m, Matrix3(kA));
    EXPECT_EQ(m.hash(), Matrix3(kA).hash());
}
