// Dot and cross products and normalisation.
#include "geometry_fixture.h"

namespace
{

TEST_F(GeometryTest, DotAndCrossOfTheAxes)
{
    D3DVECTOR x = Vec(1, 0, 0), y = Vec(0, 1, 0), out;
    EXPECT_EQ(VectorDot(&x, &y), 0.0f);
    VectorCross(&out, &x, &y);
    EXPECT_TRUE(VectorNear(out, 0, 0, 1, 0));
    VectorCross(&out, &y, &x);
    EXPECT_TRUE(VectorNear(out, 0, 0, -1, 0));
    D3DVECTOR a = Vec(1, 2, 3), b = Vec(-4, 5, 0.5f);
    EXPECT_FLOAT_EQ(VectorDot(&a, &b), 7.5f);
}

TEST_F(GeometryTest, CrossGivesTheSameResultWhenOutIsAnInput)
{
    const D3DVECTOR a = Vec(1, 2, 3), b = Vec(-4, 5, 0.5f);
    D3DVECTOR separate;
    VectorCross(&separate, &a, &b);
    EXPECT_TRUE(VectorNear(separate, 2 * 0.5f - 3 * 5, 3 * -4 - 1 * 0.5f, 1 * 5 - 2 * -4, 0));

    D3DVECTOR outIsA = a;
    VectorCross(&outIsA, &outIsA, &b);
    EXPECT_TRUE(VectorNear(outIsA, separate.x, separate.y, separate.z, 0));
    D3DVECTOR outIsB = b;
    VectorCross(&outIsB, &a, &outIsB);
    EXPECT_TRUE(VectorNear(outIsB, separate.x, separate.y, separate.z, 0));
}

struct NormaliseCase
{
    D3DVECTOR in;
    D3DVECTOR out;
};

TEST_F(GeometryTest, NormaliseScalesToUnitLength)
{
    const NormaliseCase cases[] = {
        {Vec(3, 0, 4), Vec(0.6f, 0, 0.8f)},
        {Vec(0, -2, 0), Vec(0, -1, 0)},
        {Vec(1, 1, 1), Vec(0.57735027f, 0.57735027f, 0.57735027f)},
        // Lengths whose square overflows or underflows in single precision.
        {Vec(3e30f, 0, 4e30f), Vec(0.6f, 0, 0.8f)},
        {Vec(0, 3e-30f, -4e-30f), Vec(0, 0.6f, -0.8f)},
        {Vec(1e-45f, 0, 0), Vec(1, 0, 0)},
    };
    for (const NormaliseCase& c : cases)
    {
        D3DVECTOR v = c.in;
        VectorNormalise(&v);
        EXPECT_TRUE(VectorNear(v, c.out.x, c.out.y, c.out.z, 1e-6f))
            << "from (" << c.in.x << ", " << c.in.y << ", " << c.in.z << ")";
    }
}

TEST_F(GeometryTest, NormaliseLeavesTheZeroVectorAlone)
{
    D3DVECTOR v = Vec(0, 0, 0);
    VectorNormalise(&v);
    EXPECT_TRUE(VectorNear(v, 0, 0, 0, 0));
    EXPECT_EQ(Debug(), "");
}

} // namespace
