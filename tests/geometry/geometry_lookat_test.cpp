// The look-at view matrix.
#include "geometry_fixture.h"

namespace
{

const float kPi = 3.14159265358979f;

D3DMATRIX LookAt(D3DVECTOR eye, D3DVECTOR at, const D3DVECTOR* up, float roll)
{
    D3DMATRIX m;
    MatrixLookAt(&m, &eye, &at, up, roll);
    return m;
}

TEST_F(GeometryTest, LookAtFromMinusZIsATranslation)
{
    D3DMATRIX m = LookAt(Vec(0, 0, -10), Vec(0, 0, 0), NULL, 0);
    EXPECT_TRUE(MatrixNear(m, MakeMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1}), 0));
}

// In view space the eye sits at the origin, the target straight ahead on +z, the up
// direction on +y and the right-hand side on +x.
struct ViewCase
{
    const char* name;
    D3DVECTOR eye, at;
    bool hasUp;
    D3DVECTOR up;
    D3DVECTOR right; // a world direction that must come out along view +x
};

TEST_F(GeometryTest, LookAtPlacesEyeTargetUpAndRight)
{
    const ViewCase cases[] = {
        {"from -z", Vec(0, 0, -10), Vec(0, 0, 0), false, Vec(0, 0, 0), Vec(1, 0, 0)},
        {"from +x", Vec(5, 0, 0), Vec(0, 0, 0), false, Vec(0, 0, 0), Vec(0, 0, 1)},
        {"scene eye", Vec(14.64708f, -8.791641f, -13.67533f), Vec(0, 0, 0), false, Vec(0, 0, 0),
         Vec(13.67533f, 0, 14.64708f)},
        {"off-centre target", Vec(1, 2, 3), Vec(4, 2, 3), false, Vec(0, 0, 0), Vec(0, 0, -1)},
        {"up along x, not unit", Vec(0, 0, -4), Vec(0, 0, 0), true, Vec(3, 0, 0), Vec(0, -1, 0)},
    };
    for (const ViewCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        D3DMATRIX m = LookAt(c.eye, c.at, c.hasUp ? &c.up : NULL, 0);
        D3DVECTOR d = Vec(c.at.x - c.eye.x, c.at.y - c.eye.y, c.at.z - c.eye.z);
        float dist = sqrtf(VectorDot(&d, &d));
        EXPECT_TRUE(VectorNear(TransformPoint(m, c.eye), 0, 0, 0, 1e-5f));
        EXPECT_TRUE(VectorNear(TransformPoint(m, c.at), 0, 0, dist, 1e-5f));
        D3DVECTOR r = c.right;
        VectorNormalise(&r);
        D3DVECTOR p = Vec(c.eye.x + r.x, c.eye.y + r.y, c.eye.z + r.z);
        EXPECT_TRUE(VectorNear(TransformPoint(m, p), 1, 0, 0, 1e-5f));
        // The view's up axis (+y) points to the side of the world up direction.
        D3DVECTOR worldUp = c.hasUp ? c.up : Vec(0, 1, 0);
        D3DVECTOR q = Vec(c.eye.x + worldUp.x, c.eye.y + worldUp.y, c.eye.z + worldUp.z);
        EXPECT_GT(TransformPoint(m, q).y, 0.0f);
        EXPECT_EQ(At(m, 0, 3), 0.0f);
        EXPECT_EQ(At(m, 3, 3), 1.0f);
    }
}

TEST_F(GeometryTest, LookAtAlongTheUpAxisUsesZAsRight)
{
    struct
    {
        D3DVECTOR eye;
        float upSign; // which way view +y comes out along world x
    } cases[] = {{Vec(0, -7, 0), 1.0f}, {Vec(0, 7, 0), -1.0f}};
    for (const auto& c : cases)
    {
        D3DMATRIX m = LookAt(c.eye, Vec(0, 0, 0), NULL, 0);
        // Column 0 (the right axis) is (0, 0, 1).
        EXPECT_EQ(At(m, 0, 0), 0.0f);
        EXPECT_EQ(At(m, 1, 0), 0.0f);
        EXPECT_EQ(At(m, 2, 0), 1.0f);
        EXPECT_TRUE(VectorNear(TransformPoint(m, Vec(0, 0, 0)), 0, 0, 7, 1e-6f));
        // A proper rotation: U = F x R with F = (0, +-1, 0), R = (0, 0, 1).
        EXPECT_TRUE(VectorNear(Vec(At(m, 0, 1), At(m, 1, 1), At(m, 2, 1)), c.upSign, 0, 0, 0));
        for (int r = 0; r < 4; r++)
            for (int col = 0; col < 4; col++)
                EXPECT_TRUE(std::isfinite(At(m, r, col)));
    }
}

TEST_F(GeometryTest, LookAtRollTurnsTheImageClockwiseForPositiveRoll)
{
    // Rolling the camera by +90 degrees about its line of sight: what was above the target
    // appears on the right (view out = V x Rz(-roll)).
    D3DVECTOR eye = Vec(0, 0, -10), at = Vec(0, 0, 0);
    D3DMATRIX rolled = LookAt(eye, at, NULL, kPi / 2);
    EXPECT_TRUE(VectorNear(TransformPoint(rolled, Vec(0, 1, 0)), 1, 0, 10, 1e-5f));
    EXPECT_TRUE(VectorNear(TransformPoint(rolled, Vec(1, 0, 0)), 0, -1, 10, 1e-5f));
    // The line of sight is kept.
    EXPECT_TRUE(VectorNear(TransformPoint(rolled, eye), 0, 0, 0, 1e-5f));

    // A small roll from an arbitrary eye equals the unrolled view followed by the turn.
    D3DVECTOR eye2 = Vec(3, -2, 5), up = Vec(0.2f, 1, 0);
    D3DMATRIX plain = LookAt(eye2, at, &up, 0), turned = plain;
    D3DMATRIX rz;
    MatrixIdentity(&rz);
    MatrixRotate(&rz, 0, 0, -0.25f);
    MatrixMultiply(&turned, &plain, &rz);
    EXPECT_TRUE(MatrixNear(LookAt(eye2, at, &up, 0.25f), turned, 1e-6f));
}

TEST_F(GeometryTest, LookAtWithEyeOnTargetIsDegenerateButQuiet)
{
    D3DMATRIX m = LookAt(Vec(2, 3, 4), Vec(2, 3, 4), NULL, 0.5f);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_TRUE(std::isfinite(At(m, r, c))) << r << "," << c;
    EXPECT_EQ(Debug(), "");
}

} // namespace
