/*
 * geometry_matrix.cpp - identity, product, rotation, affine inverse and look-at.
 *
 * Each routine copies the records it reads into plain float[4][4] arrays, works there
 * and copies the result out last, so an output record may be one of the inputs.
 */
#include "d3dtgeometry.h"

#include <math.h>
#include <string.h>

static_assert(sizeof(D3DMATRIX) == 16 * sizeof(float), "D3DMATRIX must be sixteen floats");

typedef float Mat4[4][4];

static void LoadMatrix(Mat4 t, const D3DMATRIX* m)
{
    memcpy(t, m, sizeof(Mat4));
}

static void StoreMatrix(D3DMATRIX* m, const Mat4 t)
{
    memcpy(m, t, sizeof(Mat4));
}

void MatrixIdentity(D3DMATRIX* m)
{
    Mat4 t;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            t[r][c] = (r == c) ? 1.0f : 0.0f;
    StoreMatrix(m, t);
}

void MatrixMultiply(D3DMATRIX* out, const D3DMATRIX* a, const D3DMATRIX* b)
{
    Mat4 ta, tb, t;
    LoadMatrix(ta, a);
    LoadMatrix(tb, b);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            t[i][j] = ta[i][0] * tb[0][j] + ta[i][1] * tb[1][j] + ta[i][2] * tb[2][j] +
                      ta[i][3] * tb[3][j];
    StoreMatrix(out, t);
}

/* m = m x R, where R is the identity turned by angle in the plane of axes a and b:
 * R[a][a] = R[b][b] = cos, R[a][b] = sin, R[b][a] = -sin. */
static void TurnInPlane(D3DMATRIX* m, int a, int b, float angle)
{
    Mat4 t;
    D3DMATRIX r;
    float c = cosf(angle), s = sinf(angle);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            t[i][j] = (i == j) ? 1.0f : 0.0f;
    t[a][a] = c;
    t[a][b] = s;
    t[b][a] = -s;
    t[b][b] = c;
    StoreMatrix(&r, t);
    MatrixMultiply(m, m, &r);
}

void MatrixRotate(D3DMATRIX* m, float angleX, float angleY, float angleZ)
{
    /* Every turn is applied, also for an angle of 0, so the rounding of the result
     * does not depend on which angles happen to be zero. */
    TurnInPlane(m, 1, 2, angleX); /* y towards z */
    TurnInPlane(m, 2, 0, angleY); /* z towards x */
    TurnInPlane(m, 0, 1, angleZ); /* x towards y */
}

void MatrixInverse(D3DMATRIX* m)
{
    Mat4 a;
    LoadMatrix(a, m);

    /* The six terms of the 3x3 determinant, summed by sign in double. Comparing the sum
     * with the total magnitude of the terms catches determinants that are only rounding
     * left over from cancelling terms, whatever the scale of the matrix. */
    double a00 = a[0][0], a01 = a[0][1], a02 = a[0][2];
    double a10 = a[1][0], a11 = a[1][1], a12 = a[1][2];
    double a20 = a[2][0], a21 = a[2][1], a22 = a[2][2];
    const double terms[6] = {
        a00 * a11 * a22,  a01 * a12 * a20,  a02 * a10 * a21,
        -a02 * a11 * a20, -a01 * a10 * a22, -a00 * a12 * a21,
    };
    double pos = 0.0, neg = 0.0;
    for (int i = 0; i < 6; i++)
    {
        if (terms[i] >= 0.0)
            pos += terms[i];
        else
            neg += terms[i];
    }
    double det = pos + neg;
    if (det == 0.0 || fabs(det / (pos - neg)) < 1e-15)
    {
        OutputDebugStringA("Matrix has no inverse : singular matrix\n");
        return;
    }

    Mat4 r;
    r[0][0] = (float)((a11 * a22 - a12 * a21) / det);
    r[0][1] = (float)(-(a01 * a22 - a02 * a21) / det);
    r[0][2] = (float)((a01 * a12 - a02 * a11) / det);
    r[1][0] = (float)(-(a10 * a22 - a12 * a20) / det);
    r[1][1] = (float)((a00 * a22 - a02 * a20) / det);
    r[1][2] = (float)(-(a00 * a12 - a02 * a10) / det);
    r[2][0] = (float)((a10 * a21 - a11 * a20) / det);
    r[2][1] = (float)(-(a00 * a21 - a01 * a20) / det);
    r[2][2] = (float)((a00 * a11 - a01 * a10) / det);
    for (int j = 0; j < 3; j++)
        r[3][j] = -(a[3][0] * r[0][j] + a[3][1] * r[1][j] + a[3][2] * r[2][j]);
    r[0][3] = 0.0f;
    r[1][3] = 0.0f;
    r[2][3] = 0.0f;
    r[3][3] = 1.0f;
    StoreMatrix(m, r);
}

void MatrixLookAt(D3DMATRIX* out, const D3DVECTOR* eye, const D3DVECTOR* lookAt,
                  const D3DVECTOR* up, float roll)
{
    D3DVECTOR defaultUp, forward, right, upward;

    if (up == NULL)
    {
        defaultUp.x = 0.0f;
        defaultUp.y = 1.0f;
        defaultUp.z = 0.0f;
        up = &defaultUp;
    }

    forward.x = lookAt->x - eye->x;
    forward.y = lookAt->y - eye->y;
    forward.z = lookAt->z - eye->z;
    VectorNormalise(&forward);

    VectorCross(&right, up, &forward);
    if (right.x == 0.0f && right.y == 0.0f && right.z == 0.0f)
    {
        /* Looking along the up direction: any right axis will do, take +z. */
        right.x = 0.0f;
        right.y = 0.0f;
        right.z = 1.0f;
    }
    VectorCross(&upward, &forward, &right);
    VectorNormalise(&right);
    VectorNormalise(&upward);

    Mat4 t;
    t[0][0] = right.x;
    t[0][1] = upward.x;
    t[0][2] = forward.x;
    t[0][3] = 0.0f;
    t[1][0] = right.y;
    t[1][1] = upward.y;
    t[1][2] = forward.y;
    t[1][3] = 0.0f;
    t[2][0] = right.z;
    t[2][1] = upward.z;
    t[2][2] = forward.z;
    t[2][3] = 0.0f;
    t[3][0] = -VectorDot(&right, eye);
    t[3][1] = -VectorDot(&upward, eye);
    t[3][2] = -VectorDot(&forward, eye);
    t[3][3] = 1.0f;
    StoreMatrix(out, t);

    if (roll != 0.0f)
    {
        D3DMATRIX rollMatrix;
        MatrixIdentity(&rollMatrix);
        MatrixRotate(&rollMatrix, 0.0f, 0.0f, -roll);
        MatrixMultiply(out, out, &rollMatrix);
    }
}
