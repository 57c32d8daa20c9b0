// Chrome shading of one frame: the five objects of the model given environment coordinates,
// transformed and lit with highlights, as the scene does every frame, into vertex arrays
// allocated once. The same frame through the plain formulas is measured beside it, and both
// must give the same bytes in every vertex before anything is timed.
#include <benchmark/benchmark.h>

#include <math.h>
#include <string.h>

#include <vector>

#include "d3dtgeometry.h"
#include "model.h"
#include "shading.h"
#include "shading_reference.h"

namespace
{

struct Frame
{
    std::vector<D3DTLVERTEX> vertices[NUM_SCENE_OBJECTS];
    SceneLight lights[NUM_SCENE_LIGHTS];
    Frame()
    {
        for (int i = 0; i < NUM_SCENE_OBJECTS; i++)
            vertices[i].assign(SceneObjects[i].nNumVertex, D3DTLVERTEX());
        memcpy(lights, SceneLights, sizeof lights);
    }
};

// One frame at tick count t (milliseconds), specular on, 640x480.
template <bool Plain> void ShadeFrame(Frame& f, unsigned t)
{
    D3DVECTOR eye, at;
    eye.x = 14.64708f;
    eye.y = -8.791641f * (float)(1.0 + 0.1 * sin(0.001 * t));
    eye.z = -13.67533f;
    at.x = at.y = at.z = 0.0f;
    for (int i = NUM_SCENE_OBJECTS - 1; i >= 0; i--)
    {
        const SceneObject& o = SceneObjects[i];
        D3DMATRIX world;
        MatrixIdentity(&world);
        if (i != 0)
            MatrixRotate(&world, (float)(0.001 * t), 0.0f, 0.0f);
        D3DTLVERTEX* v = f.vertices[i].data();
        if (Plain)
        {
            RefComputeEnvMapUV(&world, o.nNumVertex, o.pNormals, v, &eye, &at, 0.0f);
            RefTransformVertices(&world, o.nNumVertex, o.pVertex, v, 640, 480, &eye, &at, 0.0f,
                                 5.0f, 100.0f, 0.7854f, 0.0f);
            RefLightVertices(&world, o.nNumVertex, o.pNormals, o.pVertex, v, &eye, NUM_SCENE_LIGHTS,
                             f.lights, NULL, TRUE);
        }
        else
        {
            ComputeEnvMapUV(&world, o.nNumVertex, o.pNormals, v, &eye, &at, 0.0f);
            TransformVertices(&world, o.nNumVertex, o.pVertex, v, 640, 480, &eye, &at, 0.0f, 5.0f,
                              100.0f, 0.7854f, 0.0f);
            LightVertices(&world, o.nNumVertex, o.pNormals, o.pVertex, v, &eye, NUM_SCENE_LIGHTS,
                          f.lights, NULL, TRUE);
        }
    }
}

// Frames over several seconds of tick count must agree byte for byte.
bool SameBytes(int* highlighted)
{
    Frame a, b;
    *highlighted = 0;
    for (unsigned t = 0; t < 12000; t += 97)
    {
        ShadeFrame<false>(a, t);
        ShadeFrame<true>(b, t);
        for (int i = 0; i < NUM_SCENE_OBJECTS; i++)
        {
            if (memcmp(a.vertices[i].data(), b.vertices[i].data(),
                       a.vertices[i].size() * sizeof(D3DTLVERTEX)))
                return false;
            for (const D3DTLVERTEX& v : a.vertices[i])
                *highlighted += (v.specular & 0xFFFFFF) != 0;
        }
    }
    return true;
}

template <bool Plain> void BM_ChromeFrame(benchmark::State& state)
{
    int highlighted = 0;
    if (!SameBytes(&highlighted))
    {
        state.SkipWithError("shading differs from the plain formulas");
        return;
    }
    Frame f;
    unsigned t = 0;
    for (auto _ : state)
    {
        ShadeFrame<Plain>(f, t);
        benchmark::DoNotOptimize(f.vertices[0].data());
        benchmark::ClobberMemory();
        t += 16;
    }
    int vertices = 0;
    for (int i = 0; i < NUM_SCENE_OBJECTS; i++)
        vertices += SceneObjects[i].nNumVertex;
    state.counters["vertices"] = vertices;
    state.counters["highlit_checked"] = highlighted;
    state.SetItemsProcessed(state.iterations() * vertices);
}

BENCHMARK_TEMPLATE(BM_ChromeFrame, false)->Name("ChromeFrame")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_ChromeFrame, true)
    ->Name("ChromeFramePlainFormulas")
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
