// Shared helpers of the geometry tests: matrix construction from rows, comparisons, and a
// fixture that captures the debugger output so each test can check what was written.
#ifndef GEOMETRY_FIXTURE_H
#define GEOMETRY_FIXTURE_H

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>
#include <string>

#include "d3dtgeometry.h"
#include "platform_ext.h"

inline D3DMATRIX MakeMatrix(const float (&e)[16])
{
    D3DMATRIX m;
    memcpy(&m, e, sizeof(m));
    return m;
}

inline float At(const D3DMATRIX& m, int row, int col)
{
    float e[16];
    memcpy(e, &m, sizeof(e));
    return e[row * 4 + col];
}

inline D3DVECTOR Vec(float x, float y, float z)
{
    D3DVECTOR v;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

// p x M for the point (x, y, z, 1); returns x, y, z (w is 1 for the affine matrices used).
inline D3DVECTOR TransformPoint(const D3DMATRIX& m, const D3DVECTOR& p)
{
    return Vec(p.x * At(m, 0, 0) + p.y * At(m, 1, 0) + p.z * At(m, 2, 0) + At(m, 3, 0),
               p.x * At(m, 0, 1) + p.y * At(m, 1, 1) + p.z * At(m, 2, 1) + At(m, 3, 1),
               p.x * At(m, 0, 2) + p.y * At(m, 1, 2) + p.z * At(m, 2, 2) + At(m, 3, 2));
}

inline ::testing::AssertionResult MatrixNear(const D3DMATRIX& actual, const D3DMATRIX& expected,
                                             float tolerance)
{
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
        {
            float a = At(actual, r, c), e = At(expected, r, c);
            if (!(fabsf(a - e) <= tolerance))
                return ::testing::AssertionFailure()
                       << "element [" << r << "][" << c << "] is " << a << ", expected " << e;
        }
    return ::testing::AssertionSuccess();
}

inline bool SameBits(const D3DMATRIX& a, const D3DMATRIX& b)
{
    return memcmp(&a, &b, sizeof(D3DMATRIX)) == 0;
}

inline ::testing::AssertionResult VectorNear(const D3DVECTOR& actual, float x, float y, float z,
                                             float tolerance)
{
    if (fabsf(actual.x - x) <= tolerance && fabsf(actual.y - y) <= tolerance &&
        fabsf(actual.z - z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z
                                         << "), expected (" << x << ", " << y << ", " << z << ")";
}

// A small deterministic generator for tables of arbitrary matrices.
struct Lcg
{
    unsigned state;
    explicit Lcg(unsigned seed) : state(seed) {}
    float Next(float lo, float hi)
    {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * (float)(state >> 8) / 16777216.0f;
    }
};

class GeometryTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        PlatformExtCaptureDebug(TRUE);
        PlatformExtClearDebug();
    }
    void TearDown() override { PlatformExtCaptureDebug(FALSE); }
    std::string Debug() const { return PlatformExtDebugText(); }
};

#endif
