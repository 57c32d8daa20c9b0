// Identity, product, rotation and inverse.
#include "geometry_fixture.h"

namespace
{

const float kPi = 3.14159265358979f;

D3DMATRIX Identity()
{
    D3DMATRIX m;
    MatrixIdentity(&m);
    return m;
}

D3DMATRIX RandomMatrix(Lcg& rng)
{
    float e[16];
    for (float& x : e)
        x = rng.Next(-4.0f, 4.0f);
    return MakeMatrix(e);
}

// The product in double, element by element, as the reference.
D3DMATRIX ReferenceProduct(const D3DMATRIX& a, const D3DMATRIX& b)
{
    float e[16];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
        {
            double sum = 0.0;
            for (int k = 0; k < 4; k++)
                sum += (double)At(a, i, k) * At(b, k, j);
            e[i * 4 + j] = (float)sum;
        }
    return MakeMatrix(e);
}

D3DMATRIX Translation(float x, float y, float z)
{
    return MakeMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1});
}

TEST_F(GeometryTest, IdentityOverwritesEveryElement)
{
    float garbage[16];
    for (float& x : garbage)
        x = 7.5f;
    D3DMATRIX m = MakeMatrix(garbage);
    MatrixIdentity(&m);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(At(m, r, c), r == c ? 1.0f : 0.0f) << r << "," << c;
}

TEST_F(GeometryTest, MultiplyIsTheFullRowByColumnProduct)
{
    Lcg rng(12345);
    for (int n = 0; n < 50; n++)
    {
        D3DMATRIX a = RandomMatrix(rng), b = RandomMatrix(rng), out;
        MatrixMultiply(&out, &a, &b);
        EXPECT_TRUE(MatrixNear(out, ReferenceProduct(a, b), 1e-4f)) << "case " << n;
    }
}

TEST_F(GeometryTest, MultiplyAppliesTheLeftMatrixFirst)
{
    // p x (T x S): translate by (1, 0, 0), then scale by 2 -> (0,0,0) goes to (2, 0, 0).
    D3DMATRIX t = Translation(1, 0, 0);
    D3DMATRIX s = MakeMatrix({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
    D3DMATRIX ts;
    MatrixMultiply(&ts, &t, &s);
    EXPECT_TRUE(VectorNear(TransformPoint(ts, Vec(0, 0, 0)), 2, 0, 0, 0));
}

TEST_F(GeometryTest, MultiplyGivesTheSameResultWhenOutIsAnInput)
{
    Lcg rng(777);
    for (int n = 0; n < 20; n++)
    {
        const D3DMATRIX a = RandomMatrix(rng), b = RandomMatrix(rng);
        D3DMATRIX separate;
        MatrixMultiply(&separate, &a, &b);

        D3DMATRIX outIsA = a;
        MatrixMultiply(&outIsA, &outIsA, &b);
        EXPECT_TRUE(SameBits(outIsA, separate)) << "out == a, case " << n;

        D3DMATRIX outIsB = b;
        MatrixMultiply(&outIsB, &a, &outIsB);
        EXPECT_TRUE(SameBits(outIsB, separate)) << "out == b, case " << n;

        D3DMATRIX square, all = a;
        MatrixMultiply(&square, &a, &a);
        MatrixMultiply(&all, &all, &all);
        EXPECT_TRUE(SameBits(all, square)) << "out == a == b, case " << n;
    }
}

struct TurnCase
{
    float ax, ay, az;
    D3DVECTOR from, to;
};

TEST_F(GeometryTest, RotateTurnsEachAxisTheLeftHandedWay)
{
    const TurnCase cases[] = {
        {kPi / 2, 0, 0, Vec(0, 1, 0), Vec(0, 0, 1)}, // +y towards +z
        {0, kPi / 2, 0, Vec(0, 0, 1), Vec(1, 0, 0)}, // +z towards +x
        {0, 0, kPi / 2, Vec(1, 0, 0), Vec(0, 1, 0)}, // +x towards +y
        {-kPi / 2, 0, 0, Vec(0, 1, 0), Vec(0, 0, -1)}, {0, kPi, 0, Vec(1, 2, 3), Vec(-1, 2, -3)},
    };
    for (const TurnCase& c : cases)
    {
        D3DMATRIX m = Identity();
        MatrixRotate(&m, c.ax, c.ay, c.az);
        EXPECT_TRUE(VectorNear(TransformPoint(m, c.from), c.to.x, c.to.y, c.to.z, 1e-6f))
            << "angles " << c.ax << " " << c.ay << " " << c.az;
    }
}

TEST_F(GeometryTest, RotateAppliesXThenYThenZAfterTheGivenMatrix)
{
    // m x Rx x Ry x Rz with m a translation by (0, 1, 0): the translated origin turns too.
    // (0,1,0) -x-> (0,0,1) -y-> (1,0,0) -z-> (0,1,0); the order z, y, x would give (0,-1,0).
    D3DMATRIX m = Translation(0, 1, 0);
    MatrixRotate(&m, kPi / 2, kPi / 2, kPi / 2);
    EXPECT_TRUE(VectorNear(TransformPoint(m, Vec(0, 0, 0)), 0, 1, 0, 1e-6f));
    // (1,1,0) -x-> (1,0,1) -y-> (1,0,-1) -z-> (0,1,-1)
    EXPECT_TRUE(VectorNear(TransformPoint(m, Vec(1, 0, 0)), 0, 1, -1, 1e-6f));
}

TEST_F(GeometryTest, RotateWithArbitraryAnglesKeepsLengthsAndAffineColumn)
{
    Lcg rng(99);
    for (int n = 0; n < 20; n++)
    {
        D3DMATRIX m = Identity();
        MatrixRotate(&m, rng.Next(-7, 7), rng.Next(-7, 7), rng.Next(-7, 7));
        D3DVECTOR p = Vec(rng.Next(-5, 5), rng.Next(-5, 5), rng.Next(-5, 5));
        D3DVECTOR q = TransformPoint(m, p);
        EXPECT_NEAR(VectorDot(&q, &q), VectorDot(&p, &p), 1e-3f);
        EXPECT_EQ(At(m, 0, 3), 0.0f);
        EXPECT_EQ(At(m, 3, 3), 1.0f);
    }
}

TEST_F(GeometryTest, InverseOfARotationIsItsTranspose)
{
    D3DMATRIX m = Identity();
    MatrixRotate(&m, 0.3f, -1.1f, 2.5f);
    D3DMATRIX inv = m;
    MatrixInverse(&inv);
    float t[16];
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            t[r * 4 + c] = (r < 3 && c < 3) ? At(m, c, r) : (r == c ? 1.0f : 0.0f);
    EXPECT_TRUE(MatrixNear(inv, MakeMatrix(t), 1e-6f));
    EXPECT_EQ(Debug(), "");
}

TEST_F(GeometryTest, InverseOfATranslationNegatesIt)
{
    D3DMATRIX m = Translation(3, -4, 5.5f);
    MatrixInverse(&m);
    EXPECT_TRUE(MatrixNear(m, Translation(-3, 4, -5.5f), 0));
}

TEST_F(GeometryTest, InverseUndoesGeneralAffineMatrices)
{
    Lcg rng(4242);
    for (int n = 0; n < 30; n++)
    {
        // Scale, turn and translate.
        float sx = rng.Next(0.2f, 5), sy = rng.Next(0.2f, 5), sz = rng.Next(0.2f, 5);
        D3DMATRIX m = MakeMatrix({sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1});
        MatrixRotate(&m, rng.Next(-3, 3), rng.Next(-3, 3), rng.Next(-3, 3));
        float e[16];
        memcpy(e, &m, sizeof(e));
        e[12] = rng.Next(-10, 10);
        e[13] = rng.Next(-10, 10);
        e[14] = rng.Next(-10, 10);
        D3DMATRIX affine = MakeMatrix(e);
        // Column 3 is not read: junk there must not change the result.
        e[3] = 0.5f;
        e[11] = -2.0f;
        e[15] = 3.0f;
        D3DMATRIX inv = MakeMatrix(e);
        MatrixInverse(&inv);
        EXPECT_EQ(At(inv, 0, 3), 0.0f);
        EXPECT_EQ(At(inv, 2, 3), 0.0f);
        EXPECT_EQ(At(inv, 3, 3), 1.0f);
        D3DMATRIX product;
        MatrixMultiply(&product, &affine, &inv);
        EXPECT_TRUE(MatrixNear(product, Identity(), 2e-5f)) << "case " << n;
    }
    EXPECT_EQ(Debug(), "");
}

TEST_F(GeometryTest, SingularInverseReportsAndLeavesTheMatrixAlone)
{
    // A zero 3x3 part, a flattened axis, and exactly proportional rows.
    const D3DMATRIX cases[] = {
        MakeMatrix({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 1}),
        MakeMatrix({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1}),
        MakeMatrix({1, 2, 3, 0, 2, 4, 6, 0, 0, 1, 5, 0, 0, 0, 0, 1}),
    };
    for (const D3DMATRIX& c : cases)
    {
        PlatformExtClearDebug();
        D3DMATRIX m = c;
        MatrixInverse(&m);
        EXPECT_TRUE(SameBits(m, c));
        EXPECT_EQ(Debug(), "Matrix has no inverse : singular matrix\n");
    }
}

TEST_F(GeometryTest, InverseOfATinyUniformScaleIsNotSingular)
{
    D3DMATRIX m = MakeMatrix({1e-6f, 0, 0, 0, 0, 1e-6f, 0, 0, 0, 0, 1e-6f, 0, 0, 0, 0, 1});
    MatrixInverse(&m);
    EXPECT_EQ(Debug(), "");
    EXPECT_NEAR(At(m, 0, 0), 1e6f, 1.0f);
    EXPECT_NEAR(At(m, 1, 1), 1e6f, 1.0f);
    EXPECT_NEAR(At(m, 2, 2), 1e6f, 1.0f);
}

// The determinant as summed in double, without the relative test.
double PlainDeterminant(const D3DMATRIX& m)
{
    double a00 = At(m, 0, 0), a01 = At(m, 0, 1), a02 = At(m, 0, 2);
    double a10 = At(m, 1, 0), a11 = At(m, 1, 1), a12 = At(m, 1, 2);
    double a20 = At(m, 2, 0), a21 = At(m, 2, 1), a22 = At(m, 2, 2);
    const double terms[6] = {a00 * a11 * a22,  a01 * a12 * a20,  a02 * a10 * a21,
                             -a02 * a11 * a20, -a01 * a10 * a22, -a00 * a12 * a21};
    double pos = 0.0, neg = 0.0;
    for (double t : terms)
        (t >= 0.0 ? pos : neg) += t;
    return pos + neg;
}

TEST_F(GeometryTest, InverseRejectsADeterminantThatIsOnlyRounding)
{
    // Rows 0 and 2 are equal, so the true determinant is 0, but the products round so
    // that the sum comes out at about 1e-16.
    const D3DMATRIX c =
        MakeMatrix({0.3f, 0.6f, 0.9f, 0, 0.9f, 0.4f, 0.3f, 0, 0.3f, 0.6f, 0.9f, 0, 1, 1, 1, 1});
    ASSERT_NE(PlainDeterminant(c), 0.0) << "the case no longer shows the rounding";
    D3DMATRIX m = c;
    MatrixInverse(&m);
    EXPECT_TRUE(SameBits(m, c));
    EXPECT_EQ(Debug(), "Matrix has no inverse : singular matrix\n");
}

TEST_F(GeometryTest, InverseRejectsEveryMatrixWithTwoEqualRows)
{
    Lcg rng(2024);
    int roundingCases = 0;
    for (int n = 0; n < 500; n++)
    {
        float r[2][3];
        for (auto& row : r)
            for (float& x : row)
                x = rng.Next(-3, 3);
        int dup = n % 3, other = (n / 3) % 3;
        if (other == dup)
            other = (dup + 1) % 3;
        float e[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 1};
        for (int row = 0; row < 3; row++)
            for (int col = 0; col < 3; col++)
                e[row * 4 + col] = (row == other) ? r[1][col] : r[0][col];
        const D3DMATRIX c = MakeMatrix(e);
        if (PlainDeterminant(c) != 0.0)
            roundingCases++;
        PlatformExtClearDebug();
        D3DMATRIX m = c;
        MatrixInverse(&m);
        EXPECT_TRUE(SameBits(m, c)) << "case " << n;
        EXPECT_EQ(Debug(), "Matrix has no inverse : singular matrix\n") << "case " << n;
    }
    EXPECT_GT(roundingCases, 0) << "no case exercised the relative test";
}

} // namespace
