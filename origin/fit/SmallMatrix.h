// Small dense matrices of fixed size in double precision for the origin fit's
// normal equations: a drop's residual of four rows (three across its flight,
// one of its launch speed), its three start changes, and the fit's global
// unknowns (the origin and the common launch speed).
#pragma once

#include "origin/fit/Matrix3.h"

#include <osg/Vec3d>

#include <cmath>

namespace originfit {

template <int Rows, int Columns>
struct Mat {
    double m[Rows][Columns] = {};

    static Mat identity()
    {
        static_assert(Rows == Columns, "a square matrix");
        Mat r;
        for (int i = 0; i < Rows; ++i) r.m[i][i] = 1.0;
        return r;
    }
    double& operator()(int i, int j) { return m[i][j]; }
    double operator()(int i, int j) const { return m[i][j]; }
};

template <int N>
using Vec = Mat<N, 1>;

template <int R, int C>
Mat<R, C> operator+(const Mat<R, C>& a, const Mat<R, C>& b)
{
    Mat<R, C> r;
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j) r.m[i][j] = a.m[i][j] + b.m[i][j];
    return r;
}

template <int R, int C>
Mat<R, C> operator-(const Mat<R, C>& a, const Mat<R, C>& b)
{
    Mat<R, C> r;
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j) r.m[i][j] = a.m[i][j] - b.m[i][j];
    return r;
}

template <int R, int C>
Mat<R, C> operator*(const Mat<R, C>& a, double s)
{
    Mat<R, C> r;
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j) r.m[i][j] = a.m[i][j] * s;
    return r;
}

template <int R, int K, int C>
Mat<R, C> operator*(const Mat<R, K>& a, const Mat<K, C>& b)
{
    Mat<R, C> r;
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j) {
            double sum = 0.0;
            for (int k = 0; k < K; ++k) sum += a.m[i][k] * b.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

template <int R, int C>
Mat<C, R> transpose(const Mat<R, C>& a)
{
    Mat<C, R> r;
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j) r.m[j][i] = a.m[i][j];
    return r;
}

// aᵀ b without forming the transpose.
template <int K, int R, int C>
Mat<R, C> transposeTimes(const Mat<K, R>& a, const Mat<K, C>& b)
{
    Mat<R, C> r;
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j) {
            double sum = 0.0;
            for (int k = 0; k < K; ++k) sum += a.m[k][i] * b.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

// The squared length of a vector.
template <int N>
double squaredNorm(const Vec<N>& v)
{
    double sum = 0.0;
    for (int i = 0; i < N; ++i) sum += v.m[i][0] * v.m[i][0];
    return sum;
}

// The inverse of a symmetric positive definite matrix through its Cholesky
// factor; false (and `inverse` untouched) when a pivot is not finite or not
// above 1e-14 times the largest diagonal entry (a matrix that is singular,
// nearly so, or not positive definite). The inverse is symmetric to the
// last bit.
template <int N>
bool invertPositiveDefinite(const Mat<N, N>& a, Mat<N, N>& inverse)
{
    double largest = 0.0;
    for (int i = 0; i < N; ++i) largest = std::fmax(largest, std::fabs(a.m[i][i]));
    if (!(largest > 0.0) || !std::isfinite(largest)) return false;
    Mat<N, N> l; // lower triangle: a = l lᵀ
    for (int j = 0; j < N; ++j) {
        double pivot = a.m[j][j];
        for (int k = 0; k < j; ++k) pivot -= l.m[j][k] * l.m[j][k];
        if (!(pivot > 1e-14 * largest) || !std::isfinite(pivot)) return false;
        l.m[j][j] = std::sqrt(pivot);
        for (int i = j + 1; i < N; ++i) {
            double sum = a.m[i][j];
            for (int k = 0; k < j; ++k) sum -= l.m[i][k] * l.m[j][k];
            l.m[i][j] = sum / l.m[j][j];
        }
    }
    Mat<N, N> li; // l⁻¹, lower triangular
    for (int j = 0; j < N; ++j) {
        li.m[j][j] = 1.0 / l.m[j][j];
        for (int i = j + 1; i < N; ++i) {
            double sum = 0.0;
            for (int k = j; k < i; ++k) sum -= l.m[i][k] * li.m[k][j];
            li.m[i][j] = sum / l.m[i][i];
        }
    }
    Mat<N, N> r; // a⁻¹ = l⁻ᵀ l⁻¹, each entry once and mirrored
    for (int i = 0; i < N; ++i)
        for (int j = 0; j <= i; ++j) {
            double sum = 0.0;
            for (int k = i; k < N; ++k) sum += li.m[k][i] * li.m[k][j];
            r.m[i][j] = r.m[j][i] = sum;
        }
    inverse = r;
    return true;
}

inline Mat<3, 3> toMat(const Matrix3& a)
{
    Mat<3, 3> r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[i][j];
    return r;
}

inline Vec<3> toVec(const osg::Vec3d& v)
{
    Vec<3> r;
    for (int i = 0; i < 3; ++i) r.m[i][0] = v[i];
    return r;
}

inline osg::Vec3d toVec3d(const Vec<3>& v) { return osg::Vec3d(v.m[0][0], v.m[1][0], v.m[2][0]); }

} // namespace originfit
