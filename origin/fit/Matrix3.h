// Small 3 × 3 matrices in double precision for the origin fit: per-drop
// blocks, their inverses and the eigen-decomposition of a covariance.
#pragma once

#include <osg/Vec3d>

namespace originfit {

struct Matrix3 {
    double m[3][3] = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};

    static Matrix3 identity() { return diagonal(1.0, 1.0, 1.0); }
    static Matrix3 diagonal(double a, double b, double c)
    {
        Matrix3 d;
        d.m[0][0] = a;
        d.m[1][1] = b;
        d.m[2][2] = c;
        return d;
    }
    // The outer product a bᵀ.
    static Matrix3 outer(const osg::Vec3d& a, const osg::Vec3d& b);

    osg::Vec3d column(int k) const { return osg::Vec3d(m[0][k], m[1][k], m[2][k]); }
    void setColumn(int k, const osg::Vec3d& v)
    {
        m[0][k] = v.x();
        m[1][k] = v.y();
        m[2][k] = v.z();
    }
};

Matrix3 operator+(const Matrix3& a, const Matrix3& b);
Matrix3 operator-(const Matrix3& a, const Matrix3& b);
Matrix3 operator*(const Matrix3& a, const Matrix3& b);
Matrix3 operator*(const Matrix3& a, double s);
osg::Vec3d operator*(const Matrix3& a, const osg::Vec3d& v);
Matrix3 transpose(const Matrix3& a);

// Whether every entry is a finite number.
bool isFinite(const Matrix3& a);

// The inverse through the adjugate; false (and `inverse` untouched) when the
// determinant is not finite or not above 1e-14 times the cube of the largest
// entry (a singular or nearly singular matrix).
bool invert(const Matrix3& a, Matrix3& inverse);

// Eigenvalues (ascending) and unit eigenvectors (right-handed, in the same
// order) of a symmetric matrix, by cyclic Jacobi rotations. Only the upper
// triangle's symmetry is assumed; a matrix that is not finite gives zero
// values and the coordinate axes.
void symmetricEigen(const Matrix3& a, double values[3], osg::Vec3d vectors[3]);

} // namespace originfit
