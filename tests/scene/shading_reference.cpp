#include "shading_reference.h"

#include "d3dtgeometry.h"

#include <math.h>
#include <string.h>

static void View(D3DMATRIX* wv, const D3DMATRIX* world, const D3DVECTOR* eye,
                 const D3DVECTOR* lookAt, float roll)
{
    D3DMATRIX v;
    MatrixLookAt(&v, eye, lookAt, NULL, roll);
    MatrixMultiply(wv, world, &v);
}

void RefTransformVertices(const D3DMATRIX* world, int count, const D3DVECTOR* positions,
                          D3DTLVERTEX* vertices, int width, int height, const D3DVECTOR* eye,
                          const D3DVECTOR* lookAt, float roll, float nearPlane, float farPlane,
                          float fovX, float fovY)
{
    D3DMATRIX wv;
    View(&wv, world, eye, lookAt, roll);
    float a = 1.0f / (nearPlane * tanf(fovX / 2.0f));
    if (fovY == 0.0f)
        fovY = fovX * (float)height / (float)width;
    float b = 1.0f / (nearPlane * tanf(fovY / 2.0f));
    float Q = farPlane / (farPlane - nearPlane);
    D3DMATRIX P;
    memset(&P, 0, sizeof P);
    P._11 = a;
    P._22 = b;
    P._33 = farPlane / (nearPlane * (farPlane - nearPlane));
    P._34 = 1.0f / nearPlane;
    P._43 = -Q;
    D3DMATRIX M;
    MatrixMultiply(&M, &wv, &P);
    float halfW = (float)(width / 2), halfH = (float)(height / 2);
    for (int i = 0; i < count; i++)
    {
        const D3DVECTOR& p = positions[i];
        float X = p.x * M._11 + p.y * M._21 + p.z * M._31 + M._41;
        float Y = p.x * M._12 + p.y * M._22 + p.z * M._32 + M._42;
        float W = p.x * M._14 + p.y * M._24 + p.z * M._34 + M._44;
        if (!(W > 0.0f))
        {
            vertices[i].sx = vertices[i].sy = vertices[i].sz = vertices[i].rhw = 0.0f;
            continue;
        }
        float rhw = 1.0f / W;
        vertices[i].rhw = rhw;
        vertices[i].sx = halfW * (1.0f + X * rhw);
        vertices[i].sy = halfH * (1.0f - Y * rhw);
        vertices[i].sz = Q * (1.0f - rhw);
    }
}

void RefComputeEnvMapUV(const D3DMATRIX* world, int count, const D3DVECTOR* normals,
                        D3DTLVERTEX* vertices, const D3DVECTOR* eye, const D3DVECTOR* lookAt,
                        float roll)
{
    D3DMATRIX wv;
    View(&wv, world, eye, lookAt, roll);
    for (int i = 0; i < count; i++)
    {
        const D3DVECTOR& n = normals[i];
        vertices[i].tu = 0.5f * (n.x * wv._11 + n.y * wv._21 + n.z * wv._31) + 0.5f;
        vertices[i].tv = 0.5f * (n.x * wv._12 + n.y * wv._22 + n.z * wv._32) + 0.5f;
    }
}

static DWORD Byte(float c)
{
    if (!(c > 0.0f))
        c = 0.0f;
    if (c > 1.0f)
        c = 1.0f;
    return (DWORD)(c * 255.0f);
}

void RefLightVertices(const D3DMATRIX* world, int count, const D3DVECTOR* normals,
                      const D3DVECTOR* positions, D3DTLVERTEX* vertices, const D3DVECTOR* eye,
                      int numLights, SceneLight* lights, const D3DCOLOR* colours, BOOL specular)
{
    D3DMATRIX mi = *world;
    MatrixInverse(&mi);
    D3DVECTOR e;
    e.x = eye->x * mi._11 + eye->y * mi._21 + eye->z * mi._31;
    e.y = eye->x * mi._12 + eye->y * mi._22 + eye->z * mi._32;
    e.z = eye->x * mi._13 + eye->y * mi._23 + eye->z * mi._33;
    for (int l = 0; l < numLights; l++)
    {
        const D3DVECTOR& d = lights[l].Direction;
        D3DVECTOR L;
        L.x = -(d.x * mi._11 + d.y * mi._21 + d.z * mi._31);
        L.y = -(d.x * mi._12 + d.y * mi._22 + d.z * mi._32);
        L.z = -(d.x * mi._13 + d.y * mi._23 + d.z * mi._33);
        VectorNormalise(&L);
        lights[l].ObjectDirection = L;
    }
    for (int i = 0; i < count; i++)
    {
        const D3DVECTOR& N = normals[i];
        const D3DVECTOR& P = positions[i];
        float r = 0, g = 0, b = 0, sr = 0, sg = 0, sb = 0;
        DWORD alpha = 0;
        if (colours)
        {
            r = (float)((colours[i] >> 16) & 0xFF) / 255.0f;
            g = (float)((colours[i] >> 8) & 0xFF) / 255.0f;
            b = (float)(colours[i] & 0xFF) / 255.0f;
            alpha = colours[i] >> 24;
        }
        for (int l = 0; l < numLights; l++)
        {
            const SceneLight& light = lights[l];
            if (light.Type == SCENE_LIGHT_AMBIENT)
            {
                r += light.Diffuse.r;
                g += light.Diffuse.g;
                b += light.Diffuse.b;
                if (!colours)
                    alpha = Byte(light.Diffuse.a);
            }
            else if (light.Type == SCENE_LIGHT_DIRECTIONAL)
            {
                float d = VectorDot(&N, &light.ObjectDirection);
                if (d > 0)
                {
                    r += d * light.Diffuse.r;
                    g += d * light.Diffuse.g;
                    b += d * light.Diffuse.b;
                }
                if (specular)
                {
                    D3DVECTOR Vd = {{e.x - P.x}, {e.y - P.y}, {e.z - P.z}};
                    VectorNormalise(&Vd);
                    D3DVECTOR H = {{Vd.x + light.ObjectDirection.x},
                                   {Vd.y + light.ObjectDirection.y},
                                   {Vd.z + light.ObjectDirection.z}};
                    VectorNormalise(&H);
                    float s = VectorDot(&N, &H);
                    if (s > 0)
                    {
                        float p = powf(s, light.Power);
                        sr += p * light.Specular.r;
                        sg += p * light.Specular.g;
                        sb += p * light.Specular.b;
                    }
                }
            }
        }
        vertices[i].color = (alpha << 24) | (Byte(r) << 16) | (Byte(g) << 8) | Byte(b);
        vertices[i].specular =
            (vertices[i].specular & 0xFF000000u) | (Byte(sr) << 16) | (Byte(sg) << 8) | Byte(sb);
    }
}
