// The processor's vector level: one scale for every module's kernels, and each module's hook
// to force a level reports the level it then runs, never a higher one than the processor has.
#include <gtest/gtest.h>

#include "codec/dxt_colour.h"
#include "codec/pixel_rows.h"
#include "cpu_level.h"
#include "raster/raster.h"

namespace
{

CpuLevel Lower(CpuLevel a, CpuLevel b)
{
    return a < b ? a : b;
}

} // namespace

TEST(CpuLevel, LimitHoldsLevelsToTheScaleAndTheProcessor)
{
    const CpuLevel top = CpuLevelSupported();
    const struct
    {
        int asked;
        CpuLevel want;
    } cases[] = {
        {-5, CPU_PLAIN},
        {CPU_PLAIN, CPU_PLAIN},
        {CPU_SSE2, Lower(CPU_SSE2, top)},
        {CPU_AVX2, Lower(CPU_AVX2, top)},
        {CPU_AVX512, top},
        {99, top},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CpuLevelLimit(c.asked), c.want) << "asked " << c.asked;
}

TEST(CpuLevel, EveryHookReportsTheLevelItRuns)
{
    const CpuLevel top = CpuLevelSupported();
    for (CpuLevel asked : {CPU_PLAIN, CPU_SSE2, CPU_AVX2, CPU_AVX512})
    {
        SCOPED_TRACE(CpuLevelName(asked));
        EXPECT_EQ(RasterSetSimdLevel(asked), Lower(asked, top));
        EXPECT_EQ(PixelRowsSetSimdLevel(asked), Lower(asked, top));
        // The DXT encoder's narrowest kernel is the 4-lane one.
        const CpuLevel dxt = Lower(asked, top) < CPU_SSE2 ? CPU_SSE2 : Lower(asked, top);
        EXPECT_EQ(DxtSetVectorLevel(asked), dxt);
    }
    RasterSetSimd(TRUE);
    PixelRowsSetSimdLevel(CPU_AVX512);
    DxtSetVectorLevel(CPU_AVX512);
}
