/*
 * Multiplies row-major 3x3 matrices, with this matrix on the left and other on the right.
 */
#include "core/matrix.h"

Matrix3 Matrix3::operator*(const Matrix3& other) const
{
    Values result{};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            result[row * 3 + column] = m_values[row * 3] * other.m_values[column] +
                                       m_values[row * 3 + 1] * other.m_values[3 + column] +
                                       m_values[row * 3 + 2] * other.m_values[6 + column];
        }
    }
    // The constructor recomputes the hash of the product.
    return Matrix3(result);
}
