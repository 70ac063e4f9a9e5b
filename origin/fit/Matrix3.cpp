/*
 * Arithmetic on small matrices passed and returned by value, with an inverse and a symmetric
 * eigen-decomposition built on it. The operators fill a fresh result, so an operand may also be
 * the target of the assignment. invert scales the adjugate and checks the outcome with isFinite;
 * symmetricEigen chains transpose and products to rotate its input towards diagonal form.
 */
#include "origin/fit/Matrix3.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace originfit {

Matrix3 Matrix3::outer(const osg::Vec3d& a, const osg::Vec3d& b)
{
    Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = a[i] * b[j];
    return r;
}

Matrix3 operator+(const Matrix3& a, const Matrix3& b)
{
    Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[i][j] + b.m[i][j];
    return r;
}

Matrix3 operator-(const Matrix3& a, const Matrix3& b)
{
    Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[i][j] - b.m[i][j];
    return r;
}

Matrix3 operator*(const Matrix3& a, const Matrix3& b)
{
    Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return r;
}

Matrix3 operator*(const Matrix3& a, double s)
{
    Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[i][j] * s;
    return r;
}

osg::Vec3d operator*(const Matrix3& a, const osg::Vec3d& v)
{
    return osg::Vec3d(a.m[0][0] * v.x() + a.m[0][1] * v.y() + a.m[0][2] * v.z(),
                      a.m[1][0] * v.x() + a.m[1][1] * v.y() + a.m[1][2] * v.z(),
                      a.m[2][0] * v.x() + a.m[2][1] * v.y() + a.m[2][2] * v.z());
}

Matrix3 transpose(const Matrix3& a)
{
    Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[j][i];
    return r;
}

bool isFinite(const Matrix3& a)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!std::isfinite(a.m[i][j])) return false;
    return true;
}

bool invert(const Matrix3& a, Matrix3& inverse)
{
    const auto& m = a.m;
    Matrix3 adj;
    // The cofactors are stored already transposed, so adj times 1/det is the inverse with no
    // further step.
    adj.m[0][0] = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    adj.m[0][1] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
    adj.m[0][2] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
    adj.m[1][0] = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    adj.m[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
    adj.m[1][2] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
    adj.m[2][0] = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    adj.m[2][1] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
    adj.m[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    // Expansion along the first row of a, which pairs with the first column of adj because of that
    // transposition.
    const double det = m[0][0] * adj.m[0][0] + m[0][1] * adj.m[1][0] + m[0][2] * adj.m[2][0];

    double largest = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) largest = std::max(largest, std::fabs(m[i][j]));
    // The determinant is of third degree in the entries, so the cube makes the test independent of
    // units: entries ten times larger raise both sides a thousandfold. diag(1, 1, 1e-15) has scale
    // 1 and is rejected.
    const double scale = largest * largest * largest;
    // The negated comparisons also reject NaN, and a zero matrix stops at scale.
    if (!std::isfinite(det) || !(scale > 0.0) || !(std::fabs(det) > 1e-14 * scale))
        return false;
    // From here inverse is overwritten, even if the finite check then returns false, so go by the
    // return value.
    inverse = adj * (1.0 / det);
    return isFinite(inverse);
}

void symmetricEigen(const Matrix3& a, double values[3], osg::Vec3d vectors[3])
{
    Matrix3 d = a;
    Matrix3 v = Matrix3::identity();
    // The rotations could not converge on NaN or infinity, so the outputs are filled with defined
    // values first.
    if (!isFinite(a)) {
        for (int k = 0; k < 3; ++k) {
            values[k] = 0.0;
            vectors[k] = v.column(k);
        }
        return;
    }
    // An upper bound only; the loop leaves as soon as the off-diagonal part is negligible beside
    // the diagonal.
    constexpr int kSweeps = 50;
    for (int sweep = 0; sweep < kSweeps; ++sweep) {
        const double off = std::fabs(d.m[0][1]) + std::fabs(d.m[0][2]) + std::fabs(d.m[1][2]);
        const double diag = std::fabs(d.m[0][0]) + std::fabs(d.m[1][1]) + std::fabs(d.m[2][2]);
        if (!(off > 1e-18 * diag) || off == 0.0) break;
        for (int p = 0; p < 2; ++p) {
            for (int q = p + 1; q < 3; ++q) {
                // Already zero, and theta would divide by it.
                if (d.m[p][q] == 0.0) continue;
                // The rotation in the (p, q) plane that zeroes d[p][q].
                const double theta = (d.m[q][q] - d.m[p][p]) / (2.0 * d.m[p][q]);
                // The smaller root of t² + 2·theta·t − 1 = 0, which keeps the turn within 45°. For
                // diagonal entries 2, 2 and off-diagonal 1, theta = 0 gives t = 1, and the entries
                // become 1 and 3.
                const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0);
                const double s = t * c;
                Matrix3 rotation = Matrix3::identity();
                rotation.m[p][p] = c;
                rotation.m[q][q] = c;
                rotation.m[p][q] = s;
                rotation.m[q][p] = -s;
                // Keeps the eigenvalues, but can refill an entry zeroed by an earlier rotation,
                // hence the repeated sweeps.
                d = transpose(rotation) * d * rotation;
                // Collects the same rotations in the same order, so the columns of v end as the
                // eigenvectors matching d's diagonal.
                v = v * rotation;
            }
        }
    }
    int order[3] = {0, 1, 2};
    // Sorts indices rather than values, so that each value stays with its column.
    std::sort(order, order + 3, [&](int x, int y) { return d.m[x][x] < d.m[y][y]; });
    for (int k = 0; k < 3; ++k) {
        values[k] = d.m[order[k]][order[k]];
        vectors[k] = v.column(order[k]);
        vectors[k].normalize();
    }
    // Reordering columns can turn the set left-handed; a negated eigenvector is still one, so
    // flipping the last restores the handedness.
    if ((vectors[0] ^ vectors[1]) * vectors[2] < 0.0) vectors[2] = -vectors[2];
}

} // namespace originfit
