// The shaded model drawn through the platform's Direct3D device, headless, the way the
// scene draws it: shaded into system-memory vertex buffers, one indexed strip per call, with
// an environment map made here (sky over a darker ground). The frame is written to
// model_preview.bmp in the build tree and compared with the reviewed golden image.
//
// To replace the golden image after a reviewed change: GLIM_UPDATE_GOLDEN=1.
#include <gtest/gtest.h>

#include "d3d_fixture.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "d3dtgeometry.h"
#include "model.h"
#include "shading.h"

namespace
{

class ModelPreview : public D3DFixture
{
  protected:
    D3DTestConfig Config() override
    {
        D3DTestConfig c;
        c.colorBits = 32;
        c.zBits = 16;
        return c;
    }
};

// A sphere map: the texel at (tu, tv) is what a mirror with view-space normal
// (2 tu - 1, 2 tv - 1, -z) reflects of a sky (blue, paler towards the horizon) over a
// darker brown ground, with a sun; black outside the circle.
DWORD EnvironmentTexel(DWORD x, DWORD y)
{
    float nx = (x + 0.5f) / 128.0f - 1.0f, ny = (y + 0.5f) / 128.0f - 1.0f;
    float r2 = nx * nx + ny * ny;
    if (r2 > 1.0f)
        return 0;
    float nz = -sqrtf(1.0f - r2);
    // reflection of the view ray (0, 0, 1) about n
    float k = -2.0f * nz;
    float rx = k * nx, ry = k * ny, rz = 1.0f + k * nz;
    float R, G, B;
    if (ry >= 0)
    {
        float h = ry; // 0 at the horizon, 1 overhead
        R = 200 - 150 * h;
        G = 220 - 110 * h;
        B = 255 - 30 * h;
        float sun = rx * 0.45f + ry * 0.6f + rz * -0.66f; // towards the light's side
        if (sun > 0.97f)
            R = G = B = 255;
    }
    else
    {
        float d = -ry;
        R = 120 - 70 * d;
        G = 95 - 55 * d;
        B = 60 - 35 * d;
    }
    auto c = [](float v) { return (DWORD)(v < 0 ? 0 : v > 255 ? 255 : v); };
    return (c(R) << 16) | (c(G) << 8) | c(B);
}

bool ReadBmp24(const std::string& path, DWORD* w, DWORD* h, std::vector<BYTE>* rgb)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    BYTE hd[54];
    bool ok = fread(hd, 1, 54, f) == 54 && hd[0] == 'B' && hd[1] == 'M' && hd[28] == 24;
    if (ok)
    {
        DWORD off, ww, hh;
        memcpy(&off, hd + 10, 4);
        memcpy(&ww, hd + 18, 4);
        memcpy(&hh, hd + 22, 4);
        *w = ww, *h = hh;
        DWORD row = (ww * 3 + 3) & ~3u;
        std::vector<BYTE> data((size_t)row * hh);
        fseek(f, (long)off, SEEK_SET);
        ok = fread(data.data(), 1, data.size(), f) == data.size();
        rgb->assign((size_t)ww * hh * 3, 0);
        for (DWORD y = 0; ok && y < hh; y++)
            memcpy(rgb->data() + (size_t)(hh - 1 - y) * ww * 3, data.data() + (size_t)y * row,
                   ww * 3);
    }
    fclose(f);
    return ok;
}

TEST_F(ModelPreview, ChromeModelFromTheScenesEye)
{
    // Environment texture.
    LPDIRECTDRAWSURFACE7 env = D3DTestCreateTexture(dd, 256, 256, D3DTestColorFormat(32));
    ASSERT_TRUE(env);
    ASSERT_TRUE(D3DTestFillTexture(env, EnvironmentTexel));

    // The scene's device states.
    device->SetRenderState(D3DRENDERSTATE_DITHERENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_CLIPPING, FALSE);
    device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    device->SetRenderState(D3DRENDERSTATE_EXTENTS, FALSE);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    ASSERT_EQ(device->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00303848, 1.0f, 0),
              D3D_OK);

    // Shade: the eye at its base height, the propeller turned 0.4 radian, highlights on.
    D3DVECTOR eye, at;
    eye.x = 14.64708f, eye.y = -8.791641f, eye.z = -13.67533f;
    at.x = at.y = at.z = 0.0f;
    LPDIRECT3DVERTEXBUFFER7 vb[NUM_SCENE_OBJECTS] = {};
    for (int i = NUM_SCENE_OBJECTS - 1; i >= 0; i--)
    {
        const SceneObject& o = SceneObjects[i];
        D3DVERTEXBUFFERDESC desc;
        memset(&desc, 0, sizeof desc);
        desc.dwSize = sizeof desc;
        desc.dwCaps = D3DVBCAPS_SYSTEMMEMORY | D3DVBCAPS_WRITEONLY;
        desc.dwFVF = D3DFVF_TLVERTEX;
        desc.dwNumVertices = (DWORD)o.nNumVertex;
        ASSERT_EQ(d3d->CreateVertexBuffer(&desc, &vb[i], 0), D3D_OK);
        D3DMATRIX world;
        MatrixIdentity(&world);
        if (i != 0)
            MatrixRotate(&world, 0.4f, 0.0f, 0.0f);
        void* data = NULL;
        ASSERT_EQ(vb[i]->Lock(DDLOCK_WRITEONLY, &data, NULL), D3D_OK);
        D3DTLVERTEX* v = (D3DTLVERTEX*)data;
        ComputeEnvMapUV(&world, o.nNumVertex, o.pNormals, v, &eye, &at, 0.0f);
        TransformVertices(&world, o.nNumVertex, o.pVertex, v, 640, 480, &eye, &at, 0.0f, 5.0f,
                          100.0f, 0.7854f, 0.0f);
        LightVertices(&world, o.nNumVertex, o.pNormals, o.pVertex, v, &eye, NUM_SCENE_LIGHTS,
                      SceneLights, NULL, TRUE);
        vb[i]->Unlock();
    }

    // Draw, one strip per call.
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    device->SetTexture(0, env);
    int failed = 0;
    for (int i = NUM_SCENE_OBJECTS - 1; i >= 0; i--)
    {
        const SceneObject& o = SceneObjects[i];
        DWORD offset = 0;
        for (int s = 0; s < o.nNumStrips; s++)
        {
            DWORD n = (DWORD)o.pStripLength[s] + 2;
            failed += FAILED(device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLESTRIP, vb[i], 0,
                                                            (DWORD)o.nNumVertex,
                                                            (LPWORD)(o.pStrips + offset), n, 0));
            offset += n;
        }
    }
    device->SetTexture(0, NULL);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(failed, 0);
    for (LPDIRECT3DVERTEXBUFFER7 b : vb)
        b->Release();
    env->Release();

    const std::string out = std::string(GLIM_BINARY_DIR) + "/model_preview.bmp";
    const std::string golden =
        std::string(GLIM_SOURCE_DIR) + "/tests/scene/golden/model_preview.bmp";
    ASSERT_TRUE(D3DTestSaveBmp(target, out.c_str()));
    if (getenv("GLIM_UPDATE_GOLDEN"))
    {
        ASSERT_TRUE(D3DTestSaveBmp(target, golden.c_str()));
    }

    DWORD w = 0, h = 0, gw = 0, gh = 0;
    std::vector<BYTE> got, want;
    ASSERT_TRUE(ReadBmp24(out, &w, &h, &got));
    ASSERT_TRUE(ReadBmp24(golden, &gw, &gh, &want)) << "no golden image at " << golden;
    ASSERT_EQ(w, gw);
    ASSERT_EQ(h, gh);

    // The model covers a good part of the frame (it is not culled away or lost off screen).
    const BYTE clear[3] = {0x48, 0x38, 0x30}; // blue, green, red as stored
    size_t covered = 0;
    for (size_t p = 0; p < (size_t)w * h; p++)
        covered += memcmp(&got[p * 3], clear, 3) != 0;
    EXPECT_GT(covered, (size_t)w * h / 5);

    // Against the reviewed frame: small differences in filtering or dithering pass, a change
    // of shape, winding, lighting or mapping does not.
    double sum = 0;
    size_t far = 0;
    for (size_t k = 0; k < got.size(); k++)
    {
        int d = abs((int)got[k] - (int)want[k]);
        sum += d;
        far += d > 40;
    }
    EXPECT_LT(sum / got.size(), 2.0) << "mean difference per channel";
    EXPECT_LT(far, got.size() / 200) << "channels off by more than 40";
}

} // namespace
