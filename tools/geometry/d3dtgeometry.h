/*
 * d3dtgeometry.h - matrices and vectors of the tool library.
 *
 * Conventions, shared with everything that hands these matrices to Direct3D:
 *   - D3DMATRIX is row-major: row 0 is _11.._14, row 3 is _41.._44.
 *   - Points and directions are row vectors multiplied on the left: p' = p x M.
 *     A point is (x, y, z, 1), a direction (x, y, z, 0).
 *   - Translation lives in row 3; affine matrices have column 3 = (0, 0, 0, 1).
 *   - Concatenation reads left to right: p x (A x B) applies A first, then B.
 *   - Angles are radians. View space is left-handed: it looks along +z, x right, y up.
 *
 * Every routine takes pointers to the caller's records, allocates nothing, keeps no
 * state and may be called from any thread. None reports a status; the one failure
 * (a singular matrix in MatrixInverse) is written to the debugger output.
 */
#ifndef D3DTGEOMETRY_H
#define D3DTGEOMETRY_H

#include <windows.h>
#include <d3dtypes.h>

/* m = identity. */
void MatrixIdentity(D3DMATRIX* m);

/* out = a x b, the full 4x4 product. out may be the same record as a or b (or both). */
void MatrixMultiply(D3DMATRIX* out, const D3DMATRIX* a, const D3DMATRIX* b);

/* m = m x Rx(angleX) x Ry(angleY) x Rz(angleZ). A positive x angle turns +y towards +z,
 * a positive y angle +z towards +x, a positive z angle +x towards +y. */
void MatrixRotate(D3DMATRIX* m, float angleX, float angleY, float angleZ);

/* m = inverse of the affine matrix m (only its upper 3x3 part and row 3 are read; the
 * result has column 3 = (0, 0, 0, 1)). A singular matrix - a determinant of 0, or one
 * whose terms cancel to within 1e-15 of their magnitude - is left unchanged and the
 * line "Matrix has no inverse : singular matrix\n" goes to the debugger output. */
void MatrixInverse(D3DMATRIX* m);

/* out = the view matrix of a camera at eye looking at lookAt, rolled by roll radians
 * about its line of sight. up may be NULL for (0, 1, 0). When the line of sight is
 * parallel to up, the camera's right axis is (0, 0, 1). eye equal to lookAt gives a
 * degenerate matrix without a message. */
void MatrixLookAt(D3DMATRIX* out, const D3DVECTOR* eye, const D3DVECTOR* lookAt,
                  const D3DVECTOR* up, float roll);

/* a . b */
float VectorDot(const D3DVECTOR* a, const D3DVECTOR* b);

/* out = a x b. out may be the same record as a or b. */
void VectorCross(D3DVECTOR* out, const D3DVECTOR* a, const D3DVECTOR* b);

/* v = v / |v|; a vector of length 0 is left unchanged. */
void VectorNormalise(D3DVECTOR* v);

#endif /* D3DTGEOMETRY_H */
