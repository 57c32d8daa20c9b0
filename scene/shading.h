/*
 * shading.h - the chrome look, computed per vertex on the processor.
 *
 * Three passes fill their own fields of pre-transformed vertices (D3DTLVERTEX), which the
 * device then only rasterises (its lighting and clipping are off):
 *   TransformVertices  world, view and perspective to the screen: sx, sy, sz, rhw;
 *   ComputeEnvMapUV    environment-map coordinates from the normals seen from the eye: tu, tv;
 *   LightVertices      ambient and diffuse colour, and specular highlights: color and the red,
 *                      green and blue bytes of specular. The specular alpha byte is never
 *                      written.
 * Matrices follow d3dtgeometry.h (row vectors, p' = p x M, left-handed view along +z). All
 * arithmetic is single precision; nothing is allocated.
 */
#ifndef SCENE_SHADING_H
#define SCENE_SHADING_H

#include <windows.h>
#include <d3dtypes.h>

#define SCENE_LIGHT_AMBIENT 0
#define SCENE_LIGHT_DIRECTIONAL 1

typedef struct SceneLight
{
    int Type;            /* SCENE_LIGHT_AMBIENT or SCENE_LIGHT_DIRECTIONAL; others add nothing */
    D3DVECTOR Direction; /* world space, the way the light travels (directional only) */
    D3DVECTOR ObjectDirection; /* towards the light in object space: written by LightVertices */
    D3DCOLORVALUE Diffuse;  /* an ambient light's colour; its alpha becomes the vertices' alpha */
    D3DCOLORVALUE Specular; /* alpha unused */
    float Power;            /* exponent of the highlight */
} SceneLight;

#define NUM_SCENE_LIGHTS 2

/* The scene's lights: a grey ambient light and a white directional light with highlights. */
extern SceneLight SceneLights[NUM_SCENE_LIGHTS];

/* Writes sx, sy, sz and rhw of the first count vertices from object-space positions. width and
 * height are the render target's size in pixels; the angles are radians, and a vertical field
 * of view of 0 is derived from the horizontal one (fovX x height / width). rhw = near / view z,
 * sz = 0 at the near plane and 1 at the far plane; no clipping and no culling. A vertex at or
 * behind the eye plane (view z <= 0) cannot be projected: it gets sx = sy = sz = 0 and
 * rhw = 0, a value the device refuses, so a triangle using it is dropped rather than drawn
 * folded across the screen. */
void TransformVertices(const D3DMATRIX* world, int count, const D3DVECTOR* positions,
                       D3DTLVERTEX* vertices, int width, int height, const D3DVECTOR* eye,
                       const D3DVECTOR* lookAt, float roll, float nearPlane, float farPlane,
                       float fovX, float fovY);

/* Writes tu and tv: the view-space normal's x and y mapped from [-1, 1] to [0, 1] (a normal
 * facing the eye reads the middle of the map, one pointing up reads towards tv = 1). */
void ComputeEnvMapUV(const D3DMATRIX* world, int count, const D3DVECTOR* normals,
                     D3DTLVERTEX* vertices, const D3DVECTOR* eye, const D3DVECTOR* lookAt,
                     float roll);

/* Writes color and the colour bytes of specular from numLights lights. colours, when not NULL,
 * gives each vertex a base colour (its alpha becomes the vertex alpha); specular = FALSE leaves
 * the highlight bytes at 0. The world matrix should be a rotation: its inverse brings the eye
 * and the lights into object space (a singular matrix is used as it is, with the inverse's
 * message). Each light's ObjectDirection is rewritten. */
void LightVertices(const D3DMATRIX* world, int count, const D3DVECTOR* normals,
                   const D3DVECTOR* positions, D3DTLVERTEX* vertices, const D3DVECTOR* eye,
                   int numLights, SceneLight* lights, const D3DCOLOR* colours, BOOL specular);

#endif /* SCENE_SHADING_H */
