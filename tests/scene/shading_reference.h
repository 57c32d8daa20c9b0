// The chrome shading written the plain way, formula by formula, with the geometry toolkit's
// routines: the yardstick the scene's own routines must match byte for byte.
#ifndef SHADING_REFERENCE_H
#define SHADING_REFERENCE_H

#include "shading.h"

void RefTransformVertices(const D3DMATRIX* world, int count, const D3DVECTOR* positions,
                          D3DTLVERTEX* vertices, int width, int height, const D3DVECTOR* eye,
                          const D3DVECTOR* lookAt, float roll, float nearPlane, float farPlane,
                          float fovX, float fovY);
void RefComputeEnvMapUV(const D3DMATRIX* world, int count, const D3DVECTOR* normals,
                        D3DTLVERTEX* vertices, const D3DVECTOR* eye, const D3DVECTOR* lookAt,
                        float roll);
void RefLightVertices(const D3DMATRIX* world, int count, const D3DVECTOR* normals,
                      const D3DVECTOR* positions, D3DTLVERTEX* vertices, const D3DVECTOR* eye,
                      int numLights, SceneLight* lights, const D3DCOLOR* colours, BOOL specular);

#endif
