/*
 * model.h - the chrome model: five objects of constant mesh data.
 *
 * Each object is a mesh in its own object space: positions and unit normals per vertex, a
 * triangle list, and the same triangles as indexed triangle strips. Strip s takes
 * pStripLength[s] + 2 consecutive entries of pStrips; triangle k of a strip is made of
 * its indices k, k+1, k+2, the first two swapped for odd k (Direct3D's strip rule), which
 * gives the list's triangles with the same winding: clockwise seen from outside.
 *
 * The scene reads nNumVertex, pVertex, pNormals, nNumStrips, pStrips and pStripLength; the
 * other fields describe the mesh for tools. Nothing writes the table.
 */
#ifndef SCENE_MODEL_H
#define SCENE_MODEL_H

#include <windows.h>
#include <d3dtypes.h>

#define NUM_SCENE_OBJECTS 5

typedef struct SceneObject
{
    int nNumVertex;            /* positions and normals */
    int nNumFaces;             /* triangles in pFaces */
    int nNumStrips;            /* entries in pStripLength */
    int nReserved0;            /* 36 in every record */
    int nReserved1;            /* 0 in the first record, -1 in the others */
    D3DVECTOR vPivot;          /* a point in object space */
    const D3DVECTOR* pVertex;  /* nNumVertex object-space positions */
    const void* pReserved2;    /* none */
    const D3DVECTOR* pNormals; /* nNumVertex unit normals (a few zero ones, never drawn) */
    const void* pReserved3;    /* none */
    const void* pReserved4;    /* none */
    const void* pReserved5;    /* none */
    const WORD* pFaces;        /* 3 x nNumFaces vertex indices */
    const WORD* pStrips;       /* the strips one after another */
    const WORD* pStripLength;  /* nNumStrips triangle counts */
} SceneObject;

/* Index 0: the airframe, which stays still; 1 to 3: the propeller blades; 4: the spinner. */
extern const SceneObject SceneObjects[NUM_SCENE_OBJECTS];

#endif /* SCENE_MODEL_H */
