/*
 * shading.cpp - per-vertex transform, environment mapping and lighting of the chrome model.
 *
 * These run over every vertex of the model every frame, so the per-object work (view and
 * projection matrices, light directions in object space) is done once per call and the
 * vertex loops touch only what they write. The arithmetic per vertex is kept in the order
 * of the plain formulas, so results are the same to the bit whichever way they are written.
 */
#include "shading.h"

#include "d3dtgeometry.h"

#include <math.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#define SHADING_SSE 1
#endif

SceneLight SceneLights[NUM_SCENE_LIGHTS] = {
    {SCENE_LIGHT_AMBIENT,
     {0.0f, 0.0f, 0.0f},
     {0.0f, 0.0f, 0.0f},
     {0.7f, 0.7f, 0.7f, 0.0f},
     {0.0f, 0.0f, 0.0f, 0.0f},
     0.0f},
    {SCENE_LIGHT_DIRECTIONAL,
     {-3.1f, -11.0f, -15.5f},
     {0.0f, 0.0f, 0.0f},
     {1.0f, 1.0f, 1.0f, 0.0f},
     {1.0f, 1.0f, 1.0f, 0.0f},
     170.0f},
};

/* world x view */
static void WorldView(D3DMATRIX* wv, const D3DMATRIX* world, const D3DVECTOR* eye,
                      const D3DVECTOR* lookAt, float roll)
{
    D3DMATRIX view;
    MatrixLookAt(&view, eye, lookAt, NULL, roll);
    MatrixMultiply(wv, world, &view);
}

void TransformVertices(const D3DMATRIX* world, int count, const D3DVECTOR* positions,
                       D3DTLVERTEX* vertices, int width, int height, const D3DVECTOR* eye,
                       const D3DVECTOR* lookAt, float roll, float nearPlane, float farPlane,
                       float fovX, float fovY)
{
    if (count <= 0)
        return;
    D3DMATRIX wv;
    WorldView(&wv, world, eye, lookAt, roll);

    /* The left-handed perspective matrix divided by near: w comes out as view z / near. */
    float a = 1.0f / (nearPlane * tanf(fovX * 0.5f));
    float fy = fovY;
    if (fy == 0.0f)
        fy = width > 0 ? fovX * (float)height / (float)width : fovX;
    float b = 1.0f / (nearPlane * tanf(fy * 0.5f));
    float q = farPlane / (farPlane - nearPlane);
    D3DMATRIX proj;
    memset(&proj, 0, sizeof(proj));
    proj._11 = a;
    proj._22 = b;
    proj._33 = farPlane / (nearPlane * (farPlane - nearPlane));
    proj._34 = 1.0f / nearPlane;
    proj._43 = -q;
    D3DMATRIX m;
    MatrixMultiply(&m, &wv, &proj);

    const float halfW = (float)(width / 2), halfH = (float)(height / 2);
    const float m00 = m._11, m10 = m._21, m20 = m._31, m30 = m._41;
    const float m01 = m._12, m11 = m._22, m21 = m._32, m31 = m._42;
    const float m03 = m._14, m13 = m._24, m23 = m._34, m33 = m._44;
    int i = 0;
#if SHADING_SSE
    /* Four vertices at a time; the same operations in the same order as below. */
    const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
    for (; i + 4 <= count; i += 4)
    {
        const D3DVECTOR* p = positions + i;
        const __m128 x = _mm_setr_ps(p[0].x, p[1].x, p[2].x, p[3].x);
        const __m128 y = _mm_setr_ps(p[0].y, p[1].y, p[2].y, p[3].y);
        const __m128 z = _mm_setr_ps(p[0].z, p[1].z, p[2].z, p[3].z);
        const __m128 X = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(m00)), _mm_mul_ps(y, _mm_set1_ps(m10))),
                       _mm_mul_ps(z, _mm_set1_ps(m20))),
            _mm_set1_ps(m30));
        const __m128 Y = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(m01)), _mm_mul_ps(y, _mm_set1_ps(m11))),
                       _mm_mul_ps(z, _mm_set1_ps(m21))),
            _mm_set1_ps(m31));
        const __m128 W = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(m03)), _mm_mul_ps(y, _mm_set1_ps(m13))),
                       _mm_mul_ps(z, _mm_set1_ps(m23))),
            _mm_set1_ps(m33));
        const __m128 ok = _mm_cmpgt_ps(W, zero);
        const __m128 rhw = _mm_and_ps(ok, _mm_div_ps(one, W));
        const __m128 sx =
            _mm_and_ps(ok, _mm_mul_ps(_mm_set1_ps(halfW), _mm_add_ps(one, _mm_mul_ps(X, rhw))));
        const __m128 sy =
            _mm_and_ps(ok, _mm_mul_ps(_mm_set1_ps(halfH), _mm_sub_ps(one, _mm_mul_ps(Y, rhw))));
        const __m128 sz = _mm_and_ps(ok, _mm_mul_ps(_mm_set1_ps(q), _mm_sub_ps(one, rhw)));
        float fx[4], fy[4], fz[4], fw[4];
        _mm_storeu_ps(fx, sx);
        _mm_storeu_ps(fy, sy);
        _mm_storeu_ps(fz, sz);
        _mm_storeu_ps(fw, rhw);
        for (int k = 0; k < 4; k++)
        {
            D3DTLVERTEX* v = &vertices[i + k];
            v->sx = fx[k];
            v->sy = fy[k];
            v->sz = fz[k];
            v->rhw = fw[k];
        }
    }
#endif
    for (; i < count; i++)
    {
        const float x = positions[i].x, y = positions[i].y, z = positions[i].z;
        const float X = x * m00 + y * m10 + z * m20 + m30;
        const float Y = x * m01 + y * m11 + z * m21 + m31;
        const float W = x * m03 + y * m13 + z * m23 + m33;
        D3DTLVERTEX* v = &vertices[i];
        if (!(W > 0.0f))
        {
            /* At or behind the eye: no screen position exists. rhw 0 makes the device drop
             * every triangle that uses the vertex. */
            v->sx = v->sy = v->sz = v->rhw = 0.0f;
            continue;
        }
        const float rhw = 1.0f / W;
        v->sx = halfW * (1.0f + X * rhw);
        v->sy = halfH * (1.0f - Y * rhw);
        v->sz = q * (1.0f - rhw);
        v->rhw = rhw;
    }
}

void ComputeEnvMapUV(const D3DMATRIX* world, int count, const D3DVECTOR* normals,
                     D3DTLVERTEX* vertices, const D3DVECTOR* eye, const D3DVECTOR* lookAt,
                     float roll)
{
    if (count <= 0)
        return;
    D3DMATRIX wv;
    WorldView(&wv, world, eye, lookAt, roll);
    /* The rotation part with its first two columns halved: view-space x and y of the normal,
     * scaled from [-1, 1] to [-0.5, 0.5]. */
    const float c00 = wv._11 * 0.5f, c10 = wv._21 * 0.5f, c20 = wv._31 * 0.5f;
    const float c01 = wv._12 * 0.5f, c11 = wv._22 * 0.5f, c21 = wv._32 * 0.5f;
    for (int i = 0; i < count; i++)
    {
        const float nx = normals[i].x, ny = normals[i].y, nz = normals[i].z;
        vertices[i].tu = (nx * c00 + ny * c10 + nz * c20) + 0.5f;
        vertices[i].tv = (nx * c01 + ny * c11 + nz * c21) + 0.5f;
    }
}

/* trunc(clamp(c, 0, 1) x 255) */
static inline DWORD ColourByte(float c)
{
    if (!(c > 0.0f))
        return 0;
    if (c > 1.0f)
        c = 1.0f;
    return (DWORD)(c * 255.0f);
}

/* v / |v| as VectorNormalise does it (squared length and scale in double). */
static inline void Normalise(float* x, float* y, float* z)
{
    double dx = *x, dy = *y, dz = *z;
    double l2 = dx * dx + dy * dy + dz * dz;
    if (l2 == 0.0)
        return;
    double s = 1.0 / sqrt(l2);
    *x = (float)(dx * s);
    *y = (float)(dy * s);
    *z = (float)(dz * s);
}

#if SHADING_SSE
/* The highlight of one vertex from one directional light, exactly as the plain formula:
 * s = N . normalise(normalise(e - P) + L); s^power when s > 0, else nothing. */
static inline float Highlight(float nx, float ny, float nz, float px, float py, float pz, float ex,
                              float ey, float ez, float lx, float ly, float lz, float power,
                              BOOL* any)
{
    float vx = ex - px, vy = ey - py, vz = ez - pz;
    Normalise(&vx, &vy, &vz);
    float hx = vx + lx, hy = vy + ly, hz = vz + lz;
    Normalise(&hx, &hy, &hz);
    const float s = nx * hx + ny * hy + nz * hz;
    *any = s > 0.0f;
    return *any ? powf(s, power) : 0.0f;
}

/* The scene's case - no per-vertex colours, ambient lights, then one directional light and
 * nothing after it that lights - four vertices at a time. Diffuse is computed with the same
 * operations in the same order as the general loop. For the highlight, N.H is first estimated
 * with the processor's approximate reciprocal square root (relative error below 4e-4);
 * only vertices whose estimate reaches skipBelow take the exact path. Returns the number of
 * vertices done (a multiple of four). */
static int LightFourAtATime(int count, const D3DVECTOR* normals, const D3DVECTOR* positions,
                            D3DTLVERTEX* vertices, float ex, float ey, float ez,
                            const float base[3], DWORD alpha, const SceneLight* light,
                            BOOL specular, float skipBelow)
{
    const float lx = light->ObjectDirection.x, ly = light->ObjectDirection.y,
                lz = light->ObjectDirection.z;
    const __m128 Lx = _mm_set1_ps(lx), Ly = _mm_set1_ps(ly), Lz = _mm_set1_ps(lz);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), c255 = _mm_set1_ps(255.0f);
    const __m128 baseR = _mm_set1_ps(base[0]), baseG = _mm_set1_ps(base[1]),
                 baseB = _mm_set1_ps(base[2]);
    const __m128 dR = _mm_set1_ps(light->Diffuse.r), dG = _mm_set1_ps(light->Diffuse.g),
                 dB = _mm_set1_ps(light->Diffuse.b);
    const __m128 Ex = _mm_set1_ps(ex), Ey = _mm_set1_ps(ey), Ez = _mm_set1_ps(ez);
    const __m128 skip = _mm_set1_ps(skipBelow);
    const __m128i alphaBits = _mm_set1_epi32((int)(alpha << 24));
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const D3DVECTOR* n = normals + i;
        const __m128 nx = _mm_setr_ps(n[0].x, n[1].x, n[2].x, n[3].x);
        const __m128 ny = _mm_setr_ps(n[0].y, n[1].y, n[2].y, n[3].y);
        const __m128 nz = _mm_setr_ps(n[0].z, n[1].z, n[2].z, n[3].z);
        const __m128 d =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, Lx), _mm_mul_ps(ny, Ly)), _mm_mul_ps(nz, Lz));
        const __m128 lit = _mm_cmpgt_ps(d, zero);
        __m128 r = _mm_add_ps(baseR, _mm_mul_ps(d, dR));
        __m128 g = _mm_add_ps(baseG, _mm_mul_ps(d, dG));
        __m128 b = _mm_add_ps(baseB, _mm_mul_ps(d, dB));
        r = _mm_or_ps(_mm_and_ps(lit, r), _mm_andnot_ps(lit, baseR));
        g = _mm_or_ps(_mm_and_ps(lit, g), _mm_andnot_ps(lit, baseG));
        b = _mm_or_ps(_mm_and_ps(lit, b), _mm_andnot_ps(lit, baseB));
        /* clamp (a NaN becomes 0: max returns its second operand), then truncate */
        const __m128i ri = _mm_cvttps_epi32(_mm_mul_ps(_mm_min_ps(_mm_max_ps(r, zero), one), c255));
        const __m128i gi = _mm_cvttps_epi32(_mm_mul_ps(_mm_min_ps(_mm_max_ps(g, zero), one), c255));
        const __m128i bi = _mm_cvttps_epi32(_mm_mul_ps(_mm_min_ps(_mm_max_ps(b, zero), one), c255));
        const __m128i colour = _mm_or_si128(_mm_or_si128(alphaBits, _mm_slli_epi32(ri, 16)),
                                            _mm_or_si128(_mm_slli_epi32(gi, 8), bi));
        DWORD c[4];
        _mm_storeu_si128((__m128i*)c, colour);
        int candidates = 0;
        if (specular)
        {
            const D3DVECTOR* p = positions + i;
            const __m128 vx = _mm_sub_ps(Ex, _mm_setr_ps(p[0].x, p[1].x, p[2].x, p[3].x));
            const __m128 vy = _mm_sub_ps(Ey, _mm_setr_ps(p[0].y, p[1].y, p[2].y, p[3].y));
            const __m128 vz = _mm_sub_ps(Ez, _mm_setr_ps(p[0].z, p[1].z, p[2].z, p[3].z));
            const __m128 il = _mm_rsqrt_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(vx, vx), _mm_mul_ps(vy, vy)), _mm_mul_ps(vz, vz)));
            const __m128 hx = _mm_add_ps(_mm_mul_ps(vx, il), Lx);
            const __m128 hy = _mm_add_ps(_mm_mul_ps(vy, il), Ly);
            const __m128 hz = _mm_add_ps(_mm_mul_ps(vz, il), Lz);
            const __m128 ih = _mm_rsqrt_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(hx, hx), _mm_mul_ps(hy, hy)), _mm_mul_ps(hz, hz)));
            const __m128 est = _mm_mul_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, hx), _mm_mul_ps(ny, hy)), _mm_mul_ps(nz, hz)),
                ih);
            /* not-less-than: a NaN estimate (eye on the vertex) takes the exact path too */
            candidates = _mm_movemask_ps(_mm_cmpnlt_ps(est, skip));
        }
        for (int k = 0; k < 4; k++)
        {
            D3DTLVERTEX* v = &vertices[i + k];
            v->color = c[k];
            DWORD specularAlpha = v->specular & 0xFF000000u;
            if (candidates & (1 << k))
            {
                BOOL any;
                const D3DVECTOR& N = normals[i + k];
                const D3DVECTOR& P = positions[i + k];
                const float h = Highlight(N.x, N.y, N.z, P.x, P.y, P.z, ex, ey, ez, lx, ly, lz,
                                          light->Power, &any);
                if (any)
                    specularAlpha |= (ColourByte(h * light->Specular.r) << 16) |
                                     (ColourByte(h * light->Specular.g) << 8) |
                                     ColourByte(h * light->Specular.b);
            }
            v->specular = specularAlpha;
        }
    }
    return i;
}
#endif

/* What every vertex is lit with: the eye and the lights in object space, and the highlight
 * threshold. */
typedef struct LightingFrame
{
    float ex, ey, ez;
    int numLights;
    const SceneLight* lights;
    BOOL specular;
    float skipBelow;
    DWORD ambientAlpha;
} LightingFrame;

/* The lights' directions into object space (towards the light); the ambient alpha, and the
 * number of highlight lights with the largest specular channel of the last one. */
static void LightsToObjectSpace(const D3DMATRIX* mi, int numLights, SceneLight* lights,
                                DWORD* ambientAlpha, int* highlightLights, float* highlightMax)
{
    for (int l = 0; l < numLights; l++)
    {
        SceneLight* light = &lights[l];
        const D3DVECTOR* d = &light->Direction;
        D3DVECTOR o;
        o.x = -(d->x * mi->_11 + d->y * mi->_21 + d->z * mi->_31);
        o.y = -(d->x * mi->_12 + d->y * mi->_22 + d->z * mi->_32);
        o.z = -(d->x * mi->_13 + d->y * mi->_23 + d->z * mi->_33);
        VectorNormalise(&o);
        light->ObjectDirection = o;
        if (light->Type == SCENE_LIGHT_AMBIENT)
            *ambientAlpha = ColourByte(light->Diffuse.a);
        if (light->Type == SCENE_LIGHT_DIRECTIONAL)
        {
            (*highlightLights)++;
            float mx = light->Specular.r;
            if (light->Specular.g > mx)
                mx = light->Specular.g;
            if (light->Specular.b > mx)
                mx = light->Specular.b;
            *highlightMax = mx;
        }
    }
}

/* A highlight term s^power adds nothing to a colour byte while s^power x specular x 255
 * stays below 1; with one highlight light nothing else can lift that channel, so the power
 * is only worth taking for s above that threshold (kept a little low, and s is first
 * estimated in plain single precision, well inside the margin). -1: no threshold. */
static float HighlightThreshold(int numLights, const SceneLight* lights, BOOL specular,
                                int highlightLights, float highlightMax)
{
    float skipBelow = -1.0f;
    if (specular && highlightLights == 1)
    {
        for (int l = 0; l < numLights; l++)
            if (lights[l].Type == SCENE_LIGHT_DIRECTIONAL && lights[l].Power > 0.0f)
            {
                if (highlightMax <= 0.0f)
                    skipBelow = 2.0f; /* no highlight colour at all */
                else
                    skipBelow = (float)(pow(1.0 / (255.0 * highlightMax), 1.0 / lights[l].Power) *
                                        (1.0 - 1e-4)) -
                                4e-3f;
            }
    }
    return skipBelow;
}

#if SHADING_SSE
/* The fast case: ambient lights (summed here, in table order, as the loop below would), then
 * one directional light, then nothing that lights. Returns how many vertices it lit. */
static int LightFastCase(int count, const D3DVECTOR* normals, const D3DVECTOR* positions,
                         D3DTLVERTEX* vertices, const LightingFrame* f, SceneLight* lights)
{
    int directional = -1;
    BOOL simple = TRUE;
    float base[3] = {0.0f, 0.0f, 0.0f};
    for (int l = 0; l < f->numLights; l++)
    {
        if (lights[l].Type == SCENE_LIGHT_AMBIENT)
        {
            if (directional >= 0)
                simple = FALSE;
            base[0] += lights[l].Diffuse.r;
            base[1] += lights[l].Diffuse.g;
            base[2] += lights[l].Diffuse.b;
        }
        else if (lights[l].Type == SCENE_LIGHT_DIRECTIONAL)
        {
            if (directional >= 0)
                simple = FALSE;
            directional = l;
        }
    }
    if (simple && directional >= 0 && (!f->specular || f->skipBelow > -1.0f))
        return LightFourAtATime(count, normals, positions, vertices, f->ex, f->ey, f->ez, base,
                                f->ambientAlpha, &lights[directional], f->specular, f->skipBelow);
    return 0;
}
#endif

/* Vertex i: its colour (or the ambient and diffuse light on it) and highlight. */
static void LightOneVertex(int i, const D3DVECTOR* normals, const D3DVECTOR* positions,
                           D3DTLVERTEX* vertices, const D3DCOLOR* colours, const LightingFrame* f)
{
    const float nx = normals[i].x, ny = normals[i].y, nz = normals[i].z;
    float r = 0.0f, g = 0.0f, b = 0.0f;
    DWORD alpha = f->ambientAlpha;
    if (colours)
    {
        const D3DCOLOR c = colours[i];
        r = (float)((c >> 16) & 0xFF) / 255.0f;
        g = (float)((c >> 8) & 0xFF) / 255.0f;
        b = (float)(c & 0xFF) / 255.0f;
        alpha = c >> 24;
    }
    float sr = 0.0f, sg = 0.0f, sb = 0.0f;
    for (int l = 0; l < f->numLights; l++)
    {
        const SceneLight* light = &f->lights[l];
        if (light->Type == SCENE_LIGHT_AMBIENT)
        {
            r += light->Diffuse.r;
            g += light->Diffuse.g;
            b += light->Diffuse.b;
            continue;
        }
        if (light->Type != SCENE_LIGHT_DIRECTIONAL)
            continue;
        const float lx = light->ObjectDirection.x, ly = light->ObjectDirection.y,
                    lz = light->ObjectDirection.z;
        const float d = nx * lx + ny * ly + nz * lz;
        if (d > 0.0f)
        {
            r += d * light->Diffuse.r;
            g += d * light->Diffuse.g;
            b += d * light->Diffuse.b;
        }
        if (!f->specular)
            continue;
        const float px = positions[i].x, py = positions[i].y, pz = positions[i].z;
        if (f->skipBelow > -1.0f)
        {
            /* Estimate of N.H in single precision. */
            float vx = f->ex - px, vy = f->ey - py, vz = f->ez - pz;
            float il = 1.0f / sqrtf(vx * vx + vy * vy + vz * vz);
            float hx = vx * il + lx, hy = vy * il + ly, hz = vz * il + lz;
            float hl = sqrtf(hx * hx + hy * hy + hz * hz);
            if (nx * hx + ny * hy + nz * hz < f->skipBelow * hl)
                continue;
        }
        float vx = f->ex - px, vy = f->ey - py, vz = f->ez - pz;
        Normalise(&vx, &vy, &vz);
        float hx = vx + lx, hy = vy + ly, hz = vz + lz;
        Normalise(&hx, &hy, &hz);
        const float s = nx * hx + ny * hy + nz * hz;
        if (s > 0.0f)
        {
            const float p = powf(s, light->Power);
            sr += p * light->Specular.r;
            sg += p * light->Specular.g;
            sb += p * light->Specular.b;
        }
    }
    D3DTLVERTEX* v = &vertices[i];
    v->color = (alpha << 24) | (ColourByte(r) << 16) | (ColourByte(g) << 8) | ColourByte(b);
    v->specular = (v->specular & 0xFF000000u) | (ColourByte(sr) << 16) | (ColourByte(sg) << 8) |
                  ColourByte(sb);
}

void LightVertices(const D3DMATRIX* world, int count, const D3DVECTOR* normals,
                   const D3DVECTOR* positions, D3DTLVERTEX* vertices, const D3DVECTOR* eye,
                   int numLights, SceneLight* lights, const D3DCOLOR* colours, BOOL specular)
{
    if (count <= 0)
        return;
    if (numLights < 0)
        numLights = 0;

    /* Into object space with the inverse world matrix (rotation part only: the scene's world
     * matrices are pure rotations). A singular world matrix is left as it is by
     * MatrixInverse, which then stands in for its inverse. */
    D3DMATRIX mi = *world;
    MatrixInverse(&mi);
    LightingFrame f;
    f.ex = eye->x * mi._11 + eye->y * mi._21 + eye->z * mi._31;
    f.ey = eye->x * mi._12 + eye->y * mi._22 + eye->z * mi._32;
    f.ez = eye->x * mi._13 + eye->y * mi._23 + eye->z * mi._33;
    f.numLights = numLights;
    f.lights = lights;
    f.specular = specular;
    f.ambientAlpha = 0;
    int highlightLights = 0;
    float highlightMax = 0.0f;
    LightsToObjectSpace(&mi, numLights, lights, &f.ambientAlpha, &highlightLights, &highlightMax);
    f.skipBelow = HighlightThreshold(numLights, lights, specular, highlightLights, highlightMax);

    int i = 0;
#if SHADING_SSE
    if (!colours)
        i = LightFastCase(count, normals, positions, vertices, &f, lights);
#endif
    for (; i < count; i++)
        LightOneVertex(i, normals, positions, vertices, colours, &f);
}
