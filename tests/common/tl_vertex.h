// tl_vertex.h: a pre-transformed, lit vertex for drawing tests, in the order most tests
// give it: position, colour, texture coordinates, then depth, rhw and specular.
#pragma once

#include <d3dtypes.h>

inline D3DTLVERTEX TLVertex(float x, float y, D3DCOLOR color = 0xffffffff, float u = 0, float v = 0,
                            float z = 0.5f, float rhw = 1.0f, D3DCOLOR specular = 0)
{
    D3DTLVERTEX t;
    t.sx = x;
    t.sy = y;
    t.sz = z;
    t.rhw = rhw;
    t.color = color;
    t.specular = specular;
    t.tu = u;
    t.tv = v;
    return t;
}
