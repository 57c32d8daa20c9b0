// raster_plain_only.cpp: the vector kernels' entry points for a processor that has none of
// them (WebAssembly): the plain stages are all there is, which the compiler builds with the
// target's own vectors where it can.
#include "raster_internal.h"

bool RasterAvx2Available(void)
{
    return false;
}

void RasterUseAvx2(RasterPipeline*)
{
}

bool RasterAvx512Available(void)
{
    return false;
}

void RasterUseAvx512(RasterPipeline*)
{
}
