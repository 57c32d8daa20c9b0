// Chrome shading: the transform's planes, fields of view and centre; environment coordinates;
// the lighting's ambient floor, saturation, highlights and the bytes it must leave alone;
// and the routines against the plain formulas over the whole model.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "d3dtgeometry.h"
#include "model.h"
#include "platform_ext.h"
#include "shading.h"
#include "shading_reference.h"

namespace
{

D3DVECTOR Vec(float x, float y, float z)
{
    D3DVECTOR v;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

D3DMATRIX Identity()
{
    D3DMATRIX m;
    MatrixIdentity(&m);
    return m;
}

// Eye at the origin looking along +z: view space is world space.
const D3DVECTOR kOrigin = Vec(0, 0, 0), kAhead = Vec(0, 0, 1);

D3DTLVERTEX Transform(D3DVECTOR p, int width = 640, int height = 480, float fovY = 0)
{
    D3DMATRIX w = Identity();
    D3DTLVERTEX v;
    memset(&v, 0, sizeof v);
    TransformVertices(&w, 1, &p, &v, width, height, &kOrigin, &kAhead, 0, 5.0f, 100.0f, 0.7854f,
                      fovY);
    return v;
}

TEST(TransformVertices, NearAndFarPlanes)
{
    D3DTLVERTEX n = Transform(Vec(0, 0, 5));
    EXPECT_FLOAT_EQ(n.rhw, 1.0f);
    EXPECT_NEAR(n.sz, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(n.sx, 320.0f);
    EXPECT_FLOAT_EQ(n.sy, 240.0f);
    D3DTLVERTEX f = Transform(Vec(0, 0, 100));
    EXPECT_FLOAT_EQ(f.rhw, 0.05f);
    EXPECT_NEAR(f.sz, 1.0f, 1e-6f);
}

// The edges of the field of view land on the edges of the target; with no vertical field of
// view given it is the horizontal one scaled by height / width (0.58905 at 640x480).
TEST(TransformVertices, FieldOfViewEdges)
{
    const float z = 20.0f;
    D3DTLVERTEX right = Transform(Vec(z * tanf(0.7854f / 2), 0, z));
    EXPECT_NEAR(right.sx, 640.0f, 1e-3f);
    D3DTLVERTEX top = Transform(Vec(0, z * tanf(0.58905f / 2), z));
    EXPECT_NEAR(top.sy, 0.0f, 1e-3f);

    D3DVECTOR p = Vec(1.5f, -2.0f, 12.0f);
    D3DTLVERTEX derived = Transform(p, 640, 480, 0),
                given = Transform(p, 640, 480, 0.7854f * 480.0f / 640.0f);
    EXPECT_EQ(memcmp(&derived, &given, sizeof derived), 0);
    D3DTLVERTEX square = Transform(Vec(0, z * tanf(0.7854f / 2), z), 480, 480, 0);
    EXPECT_NEAR(square.sy, 0.0f, 1e-3f);
}

TEST(TransformVertices, OddSizesUseTheTruncatedHalf)
{
    D3DTLVERTEX v = Transform(Vec(0, 0, 10), 641, 481);
    EXPECT_FLOAT_EQ(v.sx, 320.0f);
    EXPECT_FLOAT_EQ(v.sy, 240.0f);
}

// At or behind the eye there is no projection: the vertex gets rhw 0, which the device
// refuses, instead of a position folded through the eye.
TEST(TransformVertices, VerticesAtOrBehindTheEyeGetNoPosition)
{
    for (float z : {0.0f, -3.0f})
    {
        D3DTLVERTEX v = Transform(Vec(1, 1, z));
        EXPECT_EQ(v.rhw, 0.0f);
        EXPECT_EQ(v.sx, 0.0f);
        EXPECT_EQ(v.sy, 0.0f);
        EXPECT_EQ(v.sz, 0.0f);
    }
}

// Each routine writes only its own fields, and nothing for a count of 0.
TEST(Shading, EachRoutineWritesOnlyItsFields)
{
    D3DMATRIX w = Identity();
    D3DVECTOR p = Vec(0.5f, 0.5f, 10), n = Vec(0, 0, -1);
    D3DTLVERTEX v, before;
    memset(&v, 0xA5, sizeof v);
    before = v;
    TransformVertices(&w, 0, &p, &v, 640, 480, &kOrigin, &kAhead, 0, 5, 100, 0.7854f, 0);
    ComputeEnvMapUV(&w, 0, &n, &v, &kOrigin, &kAhead, 0);
    LightVertices(&w, 0, &n, &p, &v, &kOrigin, NUM_SCENE_LIGHTS, SceneLights, NULL, TRUE);
    EXPECT_EQ(memcmp(&v, &before, sizeof v), 0);

    TransformVertices(&w, 1, &p, &v, 640, 480, &kOrigin, &kAhead, 0, 5, 100, 0.7854f, 0);
    EXPECT_EQ(v.color, before.color);
    EXPECT_EQ(v.specular, before.specular);
    EXPECT_EQ(memcmp(&v.tu, &before.tu, 2 * sizeof(float)), 0);
    D3DTLVERTEX t = v;
    ComputeEnvMapUV(&w, 1, &n, &v, &kOrigin, &kAhead, 0);
    EXPECT_EQ(memcmp(&v, &t, 4 * sizeof(float) + 2 * sizeof(DWORD)), 0);
    t = v;
    LightVertices(&w, 1, &n, &p, &v, &kOrigin, NUM_SCENE_LIGHTS, SceneLights, NULL, TRUE);
    EXPECT_EQ(memcmp(&v, &t, 4 * sizeof(float)), 0);
    EXPECT_EQ(memcmp(&v.tu, &t.tu, 2 * sizeof(float)), 0);
    EXPECT_EQ(v.specular >> 24, 0xA5u);
}

struct UVCase
{
    const char* name;
    D3DVECTOR normal;
    float tu, tv;
};

class EnvMapUV : public ::testing::TestWithParam<UVCase>
{
};

TEST_P(EnvMapUV, ViewSpaceNormalMapsToTheMap)
{
    D3DMATRIX w = Identity();
    D3DTLVERTEX v;
    memset(&v, 0, sizeof v);
    ComputeEnvMapUV(&w, 1, &GetParam().normal, &v, &kOrigin, &kAhead, 0);
    EXPECT_FLOAT_EQ(v.tu, GetParam().tu);
    EXPECT_FLOAT_EQ(v.tv, GetParam().tv);
}

INSTANTIATE_TEST_SUITE_P(Normals, EnvMapUV,
                         ::testing::Values(UVCase{"FacingTheEye", Vec(0, 0, -1), 0.5f, 0.5f},
                                           UVCase{"Right", Vec(1, 0, 0), 1.0f, 0.5f},
                                           UVCase{"Left", Vec(-1, 0, 0), 0.0f, 0.5f},
                                           UVCase{"UpReadsTowardsOne", Vec(0, 1, 0), 0.5f, 1.0f},
                                           UVCase{"Zero", Vec(0, 0, 0), 0.5f, 0.5f}),
                         [](const ::testing::TestParamInfo<UVCase>& i)
                         { return std::string(i.param.name); });

// The world matrix turns the normal before the view sees it.
TEST(ComputeEnvMapUV, FollowsTheWorldRotation)
{
    D3DMATRIX w = Identity();
    MatrixRotate(&w, 0, 0, (float)(M_PI / 2)); // +x turns to +y
    D3DVECTOR n = Vec(1, 0, 0);
    D3DTLVERTEX v;
    ComputeEnvMapUV(&w, 1, &n, &v, &kOrigin, &kAhead, 0);
    EXPECT_NEAR(v.tu, 0.5f, 1e-6f);
    EXPECT_NEAR(v.tv, 1.0f, 1e-6f);
}

// Lighting with the scene's two lights. The directional light travels along
// (-3.1, -11, -15.5), so the normal towards it is the reverse, normalised.
class Lighting : public ::testing::Test
{
  protected:
    D3DVECTOR towardsLight;
    void SetUp() override
    {
        towardsLight = Vec(3.1f, 11.0f, 15.5f);
        VectorNormalise(&towardsLight);
    }
    D3DTLVERTEX Light(D3DVECTOR normal, D3DVECTOR pos, D3DVECTOR eye, BOOL specular,
                      DWORD specularIn = 0)
    {
        D3DMATRIX w = Identity();
        D3DTLVERTEX v;
        memset(&v, 0, sizeof v);
        v.specular = specularIn;
        LightVertices(&w, 1, &normal, &pos, &v, &eye, NUM_SCENE_LIGHTS, SceneLights, NULL,
                      specular);
        return v;
    }
};

TEST_F(Lighting, FacingAwayGetsTheAmbientFloor)
{
    D3DVECTOR away = Vec(-towardsLight.x, -towardsLight.y, -towardsLight.z);
    D3DTLVERTEX v = Light(away, Vec(0, 0, 0), Vec(0, 0, -10), TRUE);
    EXPECT_EQ(v.color, 0x00B2B2B2u); // 0.7 x 255 = 178.5, truncated
    EXPECT_EQ(v.specular, 0u);
}

TEST_F(Lighting, FacingTheLightSaturates)
{
    D3DTLVERTEX v = Light(towardsLight, Vec(0, 0, 0), Vec(0, 0, -10), FALSE);
    EXPECT_EQ(v.color, 0x00FFFFFFu);
}

// The eye placed along the light's own direction puts the half vector on the normal: a full
// white highlight, and none at all with the highlight switched off. The alpha byte found in
// the specular field survives both.
TEST_F(Lighting, HighlightOnTheHalfVectorAndSwitchedOff)
{
    D3DVECTOR eye = Vec(towardsLight.x * 10, towardsLight.y * 10, towardsLight.z * 10);
    D3DTLVERTEX on = Light(towardsLight, Vec(0, 0, 0), eye, TRUE, 0x5A000000);
    EXPECT_EQ(on.specular, 0x5AFFFFFFu);
    D3DTLVERTEX off = Light(towardsLight, Vec(0, 0, 0), eye, FALSE, 0x5A123456);
    EXPECT_EQ(off.specular, 0x5A000000u);
}

// A highlight falls off as (N.H)^170: a few degrees off the half vector it is gone.
TEST_F(Lighting, HighlightFallsOffSteeply)
{
    D3DVECTOR eye = Vec(towardsLight.x * 10, towardsLight.y * 10, towardsLight.z * 10);
    D3DMATRIX tilt = Identity();
    MatrixRotate(&tilt, 0.06f, 0, 0); // about 3.4 degrees
    D3DVECTOR n;
    n.x = towardsLight.x * tilt._11 + towardsLight.y * tilt._21 + towardsLight.z * tilt._31;
    n.y = towardsLight.x * tilt._12 + towardsLight.y * tilt._22 + towardsLight.z * tilt._32;
    n.z = towardsLight.x * tilt._13 + towardsLight.y * tilt._23 + towardsLight.z * tilt._33;
    float s = VectorDot(&n, &towardsLight); // H is the light's direction here
    DWORD expected = (DWORD)(powf(s, 170.0f) * 255.0f);
    D3DTLVERTEX v = Light(n, Vec(0, 0, 0), eye, TRUE);
    EXPECT_NEAR((double)(v.specular & 0xFF), (double)expected, 1.0);
    EXPECT_GT(expected, 0u);
    EXPECT_LT(expected, 255u);
}

TEST_F(Lighting, ZeroNormalGetsOnlyAmbient)
{
    D3DVECTOR eye = Vec(towardsLight.x * 10, towardsLight.y * 10, towardsLight.z * 10);
    D3DTLVERTEX v = Light(Vec(0, 0, 0), Vec(0, 0, 0), eye, TRUE);
    EXPECT_EQ(v.color, 0x00B2B2B2u);
    EXPECT_EQ(v.specular & 0x00FFFFFFu, 0u);
}

TEST_F(Lighting, PerVertexColoursAreTheBase)
{
    D3DMATRIX w = Identity();
    D3DVECTOR away = Vec(-towardsLight.x, -towardsLight.y, -towardsLight.z), pos = Vec(0, 0, 0),
              eye = Vec(0, 0, -10);
    D3DCOLOR colour = 0x80204000; // alpha 0x80, red 0x20, green 0x40, blue 0
    D3DTLVERTEX v;
    memset(&v, 0, sizeof v);
    LightVertices(&w, 1, &away, &pos, &v, &eye, NUM_SCENE_LIGHTS, SceneLights, &colour, FALSE);
    EXPECT_EQ(v.color >> 24, 0x80u);
    EXPECT_EQ((v.color >> 16) & 0xFF, (DWORD)((0x20 / 255.0f + 0.7f) * 255.0f));
    EXPECT_EQ((v.color >> 8) & 0xFF, (DWORD)((0x40 / 255.0f + 0.7f) * 255.0f));
    EXPECT_EQ(v.color & 0xFF, 178u);
}

// The object-space light directions are written into the table on every call: with a
// quarter turn about X the light arrives from a different side of the object.
TEST_F(Lighting, ObjectSpaceDirectionsFollowTheWorld)
{
    D3DMATRIX w = Identity();
    D3DVECTOR n = Vec(0, 0, 1), p = Vec(0, 0, 0), eye = Vec(0, 0, -10);
    D3DTLVERTEX v;
    LightVertices(&w, 1, &n, &p, &v, &eye, NUM_SCENE_LIGHTS, SceneLights, NULL, FALSE);
    EXPECT_NEAR(SceneLights[1].ObjectDirection.x, towardsLight.x, 1e-6f);
    EXPECT_NEAR(SceneLights[1].ObjectDirection.y, towardsLight.y, 1e-6f);
    EXPECT_NEAR(SceneLights[1].ObjectDirection.z, towardsLight.z, 1e-6f);
    EXPECT_EQ(SceneLights[0].ObjectDirection.x, 0.0f);

    MatrixRotate(&w, (float)(M_PI / 2), 0, 0); // object +y turns to world +z
    LightVertices(&w, 1, &n, &p, &v, &eye, NUM_SCENE_LIGHTS, SceneLights, NULL, FALSE);
    EXPECT_NEAR(SceneLights[1].ObjectDirection.x, towardsLight.x, 1e-6f);
    EXPECT_NEAR(SceneLights[1].ObjectDirection.y, towardsLight.z, 1e-6f);
    EXPECT_NEAR(SceneLights[1].ObjectDirection.z, -towardsLight.y, 1e-6f);
}

// A singular world matrix: the inverse reports it and the lighting carries on with the matrix
// itself (here all zeros, so no light direction survives: ambient only).
TEST_F(Lighting, SingularWorldMatrixIsReportedAndUsedAsItIs)
{
    D3DMATRIX w;
    memset(&w, 0, sizeof w);
    w._44 = 1;
    D3DVECTOR n = towardsLight, p = Vec(1, 2, 3), eye = Vec(0, 0, -10);
    D3DTLVERTEX v;
    memset(&v, 0, sizeof v);
    PlatformExtCaptureDebug(TRUE);
    PlatformExtQuietDebug(TRUE);
    PlatformExtClearDebug();
    LightVertices(&w, 1, &n, &p, &v, &eye, NUM_SCENE_LIGHTS, SceneLights, NULL, TRUE);
    std::string text = PlatformExtDebugText();
    PlatformExtCaptureDebug(FALSE);
    PlatformExtQuietDebug(FALSE);
    EXPECT_EQ(text, "Matrix has no inverse : singular matrix\n");
    EXPECT_EQ(v.color, 0x00B2B2B2u);
}

// The ambient light's alpha becomes every vertex's alpha when no colours are given; an
// unknown light type adds nothing.
TEST(LightVertices, AmbientAlphaAndUnknownTypes)
{
    SceneLight lights[3];
    memset(lights, 0, sizeof lights);
    lights[0].Type = SCENE_LIGHT_AMBIENT;
    lights[0].Diffuse.r = lights[0].Diffuse.g = lights[0].Diffuse.b = 0.25f;
    lights[0].Diffuse.a = 0.5f;
    lights[1].Type = 7;
    lights[1].Diffuse.r = lights[1].Diffuse.g = lights[1].Diffuse.b = 1.0f;
    lights[1].Direction = Vec(0, 0, 1);
    lights[2].Type = SCENE_LIGHT_AMBIENT;
    lights[2].Diffuse.a = 1.0f;
    D3DMATRIX w = Identity();
    D3DVECTOR n = Vec(0, 0, -1), p = Vec(0, 0, 0), eye = Vec(0, 0, -10);
    D3DTLVERTEX v;
    LightVertices(&w, 1, &n, &p, &v, &eye, 3, lights, NULL, TRUE);
    EXPECT_EQ(v.color, 0xFF3F3F3Fu); // last ambient's alpha wins; 0.25 x 255 = 63.75
}

// The scene's routines against the plain formulas: every byte of every vertex of the model,
// at several turns and eye heights, with and without highlights.
TEST(Shading, MatchesThePlainFormulasOverTheModel)
{
    std::vector<D3DTLVERTEX> fast, plain;
    SceneLight ref[NUM_SCENE_LIGHTS];
    for (float t : {0.0f, 0.7f, 1.9f, 3.3f, 5.1f})
        for (BOOL withSpecular : {TRUE, FALSE})
        {
            D3DVECTOR eye = Vec(14.64708f, -8.791641f * (1.0f + 0.1f * sinf(t * 3)), -13.67533f);
            D3DVECTOR at = Vec(0, 0, 0);
            for (int i = 0; i < NUM_SCENE_OBJECTS; i++)
            {
                const SceneObject& o = SceneObjects[i];
                D3DMATRIX w = Identity();
                if (i)
                    MatrixRotate(&w, t, 0, 0);
                fast.assign(o.nNumVertex, D3DTLVERTEX());
                plain.assign(o.nNumVertex, D3DTLVERTEX());
                for (int k = 0; k < o.nNumVertex; k++)
                    fast[k].specular = plain[k].specular = (DWORD)k << 24;
                memcpy(ref, SceneLights, sizeof ref);
                ComputeEnvMapUV(&w, o.nNumVertex, o.pNormals, fast.data(), &eye, &at, 0);
                TransformVertices(&w, o.nNumVertex, o.pVertex, fast.data(), 640, 480, &eye, &at, 0,
                                  5, 100, 0.7854f, 0);
                LightVertices(&w, o.nNumVertex, o.pNormals, o.pVertex, fast.data(), &eye,
                              NUM_SCENE_LIGHTS, SceneLights, NULL, withSpecular);
                RefComputeEnvMapUV(&w, o.nNumVertex, o.pNormals, plain.data(), &eye, &at, 0);
                RefTransformVertices(&w, o.nNumVertex, o.pVertex, plain.data(), 640, 480, &eye, &at,
                                     0, 5, 100, 0.7854f, 0);
                RefLightVertices(&w, o.nNumVertex, o.pNormals, o.pVertex, plain.data(), &eye,
                                 NUM_SCENE_LIGHTS, ref, NULL, withSpecular);
                for (int k = 0; k < o.nNumVertex; k++)
                    ASSERT_EQ(memcmp(&fast[k], &plain[k], sizeof(D3DTLVERTEX)), 0)
                        << "object " << i << " vertex " << k << " t " << t << " specular "
                        << withSpecular;
            }
        }
}

// With two highlight lights and per-vertex colours the shortcuts of the single-light case
// do not apply; the results still match the plain formulas.
TEST(Shading, MatchesThePlainFormulasWithTwoHighlightLights)
{
    SceneLight lights[3];
    memcpy(lights, SceneLights, sizeof SceneLights);
    lights[2] = SceneLights[1];
    lights[2].Direction = Vec(5, -2, 1);
    lights[2].Power = 12;
    lights[2].Specular.g = 0.5f;
    SceneLight ref[3];
    memcpy(ref, lights, sizeof ref);
    const SceneObject& o = SceneObjects[0];
    std::vector<D3DCOLOR> colours(o.nNumVertex);
    for (int k = 0; k < o.nNumVertex; k++)
        colours[k] = 0x01000000u * (DWORD)(k & 0xFF) + 0x00010203u * (DWORD)(k % 40);
    std::vector<D3DTLVERTEX> fast(o.nNumVertex), plain(o.nNumVertex);
    D3DMATRIX w = Identity();
    D3DVECTOR eye = Vec(14.64708f, -8.791641f, -13.67533f);
    LightVertices(&w, o.nNumVertex, o.pNormals, o.pVertex, fast.data(), &eye, 3, lights,
                  colours.data(), TRUE);
    RefLightVertices(&w, o.nNumVertex, o.pNormals, o.pVertex, plain.data(), &eye, 3, ref,
                     colours.data(), TRUE);
    int lit = 0;
    for (int k = 0; k < o.nNumVertex; k++)
    {
        ASSERT_EQ(fast[k].color, plain[k].color) << k;
        ASSERT_EQ(fast[k].specular, plain[k].specular) << k;
        lit += (fast[k].specular & 0xFFFFFF) != 0;
    }
    EXPECT_GT(lit, 0);
}

} // namespace
