/*
 * geometry_vector.cpp - dot and cross products, normalisation.
 */
#include "d3dtgeometry.h"

#include <math.h>

float VectorDot(const D3DVECTOR* a, const D3DVECTOR* b)
{
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

void VectorCross(D3DVECTOR* out, const D3DVECTOR* a, const D3DVECTOR* b)
{
    /* Into temporaries first: out may be a or b. */
    float x = a->y * b->z - a->z * b->y;
    float y = a->z * b->x - a->x * b->z;
    float z = a->x * b->y - a->y * b->x;
    out->x = x;
    out->y = y;
    out->z = z;
}

void VectorNormalise(D3DVECTOR* v)
{
    /* The squared length in double: in float it overflows for components beyond about
     * 1e19 and underflows to 0 below about 1e-23, which would either wipe the vector or
     * leave a tiny one unnormalised. */
    double x = v->x, y = v->y, z = v->z;
    double lengthSquared = x * x + y * y + z * z;
    if (lengthSquared == 0.0)
        return;
    double scale = 1.0 / sqrt(lengthSquared);
    v->x = (float)(x * scale);
    v->y = (float)(y * scale);
    v->z = (float)(z * scale);
}
