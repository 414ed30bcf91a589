// The matrices that OpenGL's glTranslatef, glRotatef and glScalef multiply
// the current matrix by, and the projection that gluPerspective makes,
// built on the CPU.  With Real = float they are computed as Mesa's OpenGL
// keeps and multiplies its matrices: in single precision, element by
// element in the same order, a turn's sine and cosine taken in single
// precision of its angle in radians, so that decisions made on the CPU see
// the very numbers GL transforms the vertices with (another GL may differ
// in the last bit; the decisions keep margins far wider).  With Real =
// double they are as exact as double precision allows, for answers worked
// out by hand.
//
// Matrices are column-major 4x4 (element (row r, column c) at [4c + r]) and
// held as view_geometry::Matrix either way; with float, every element is a
// float value.
#ifndef QUINDLE_RENDER_GL_MATRIX_H
#define QUINDLE_RENDER_GL_MATRIX_H

#include "render/view_geometry.h"

namespace gl_matrix {

using view_geometry::Matrix;

// The identity matrix.
Matrix identity();

// a * b, each element summed over k = 0..3 in Real.
template <typename Real>
Matrix multiply(const Matrix& a, const Matrix& b);

// m * the translation by (x, y, z), as glTranslate makes it.
template <typename Real>
Matrix translate(const Matrix& m, Real x, Real y, Real z);

// m * the turn by `degrees` about the axis (x, y, z) (counterclockwise seen
// from its positive end), as glRotate makes it: exact zeros and ones about
// a coordinate axis, the axis normalised otherwise; m itself for an axis
// too short to have a direction.
template <typename Real>
Matrix rotate(const Matrix& m, Real degrees, Real x, Real y, Real z);

// m * the scaling by (x, y, z), as glScale makes it.
template <typename Real>
Matrix scale(const Matrix& m, Real x, Real y, Real z);

// The projection that gluPerspective multiplies an identity matrix by,
// computed in double precision as GLU does and held in Real: vertical
// field of view `fovy` degrees, width / height `aspect`, near and far
// planes; the identity when those describe no projection.
template <typename Real>
Matrix perspective(double fovy, double aspect, double near, double far);

}  // namespace gl_matrix

#endif
